// The sanitizers' limits for a program that opens windows on a virtual display. Include it in one source file
// of the program.

#pragma once

#ifdef KESTRUNE_SANITIZE
// The desktop bus library that the video library's X11 driver loads keeps a buffer until exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif
