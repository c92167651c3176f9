#include "core/memory/heap.h"

#include <malloc.h>

namespace kestrune {

std::size_t Heap::GetBlockSize(void* block) {
    return malloc_usable_size(block);
}

}  // namespace kestrune
