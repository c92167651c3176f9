// The sanitizers' limits for a program that feeds damaged files to the readers. Include it in one source
// file of the program.

#pragma once

#ifdef KESTRUNE_SANITIZE
// A reader that believes a damaged count asks for gigabytes; the sanitizer stops it just above the largest
// image that the image layer and the launcher accept, 16384 x 16384 texels of four bytes.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=1040";
}
// The sound file library loses what its Vorbis reader had set up when a damaged file fails to open.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}
#endif
