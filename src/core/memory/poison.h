// Lets the address sanitizer see misuse of memory that our own allocators hand out.

#pragma once

#include <cstddef>

#ifdef KESTRUNE_SANITIZE
#include <sanitizer/asan_interface.h>
#endif

namespace kestrune {

inline void PoisonMemory([[maybe_unused]] const void* address, [[maybe_unused]] std::size_t size) {
#ifdef KESTRUNE_SANITIZE
    __asan_poison_memory_region(address, size);
#endif
}

inline void UnpoisonMemory([[maybe_unused]] const void* address, [[maybe_unused]] std::size_t size) {
#ifdef KESTRUNE_SANITIZE
    __asan_unpoison_memory_region(address, size);
#endif
}

}  // namespace kestrune
