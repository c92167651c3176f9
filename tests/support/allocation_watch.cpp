#include "support/allocation_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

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
#else
bool AllocationWatch::IsAvailable() {
    return true;
}

}  // namespace kestrune

// A program that links the watch allocates through these.
void* operator new(std::size_t size) {
    if (kestrune::gbWatching) {
        std::size_t largest = kestrune::gLargest;
        while (size > largest && !kestrune::gLargest.compare_exchange_weak(largest, size)) {
        }
    }
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete[](void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace kestrune {
#endif

}  // namespace kestrune
