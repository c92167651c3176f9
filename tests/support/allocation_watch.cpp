#include "support/allocation_watch.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

#ifdef KESTRUNE_SANITIZE
// The address sanitizer's count of the bytes that its allocator has handed out and not had back.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kestrune {
namespace {

std::atomic<bool> gbWatching{false};
std::atomic<std::size_t> gLargest{0};

}  // namespace

AllocationWatch::AllocationWatch() {
    gLargest = 0;
    gbWatching = true;
}

AllocationWatch::~AllocationWatch() {
    gbWatching = false;
}

std::size_t AllocationWatch::GetLargest() const {
    return gLargest;
}

#ifdef KESTRUNE_SANITIZE
bool AllocationWatch::IsAvailable() {
    return false;
}

std::size_t AllocationWatch::GetBytesInUse() {
    return __sanitizer_get_current_allocated_bytes();
}
#else
bool AllocationWatch::IsAvailable() {
    return true;
}

std::size_t AllocationWatch::GetBytesInUse() {
    return mallinfo2().uordblks;
}

namespace {

void Note(std::size_t size) {
    if (!gbWatching) return;
    std::size_t largest = gLargest;
    while (size > largest && !gLargest.compare_exchange_weak(largest, size)) {
    }
}

}  // namespace
#endif

}  // namespace kestrune

#ifndef KESTRUNE_SANITIZE
// A program that links the watch allocates through these, the libraries that it loads too; the C library's
// own allocator does the work.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);

void* malloc(std::size_t size) {
    kestrune::Note(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    kestrune::Note(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size) {
    kestrune::Note(size);
    return __libc_realloc(memory, size);
}
}
#endif
