// Asking the caches for memory that will be read soon: only a hint, which changes nothing that a program can
// see, for walks over records that lie apart in memory.

#pragma once

#include <cstddef>

namespace kestrune {

// Every line of the bytes.
inline void PrefetchBytes(const void* start, std::size_t size) {
    constexpr std::size_t kLine = 64;
    const char* bytes = static_cast<const char*>(start);
    for (std::size_t at = 0; at < size; at += kLine) __builtin_prefetch(bytes + at);
    if (size > 0) __builtin_prefetch(bytes + size - 1);
}

// Every line of a record.
template <class T>
void PrefetchRecord(const T& record) {
    PrefetchBytes(&record, sizeof(T));
}

}  // namespace kestrune
