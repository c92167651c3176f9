# How every target is compiled and linked.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_DEBUG "-g1")

add_compile_options(-Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wshadow=local)
else()
    # clang's nearest warning: a local that hides another local, where no lambda captures it.
    add_compile_options(-Wshadow-uncaptured-local)
endif()
# Records are initialised by naming the fields that differ from their defaults.
add_compile_options(-Wno-missing-field-initializers)
# Packed keys and replayed runs depend on every float operation being rounded as written.
add_compile_options(-ffp-contract=off)
# No code of ours reads errno after maths: a square root is then one instruction, with no check after it.
add_compile_options(-fno-math-errno)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 reports overlapping copies inside std::string that cannot happen (GCC bug 105329).
    add_compile_options(-Wno-restrict)
endif()

if(KESTRUNE_SANITIZE)
    set(sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
    add_compile_options(${sanitizers} -fno-omit-frame-pointer)
    add_compile_definitions(KESTRUNE_SANITIZE _GLIBCXX_ASSERTIONS)
    add_link_options(${sanitizers})
endif()

if(KESTRUNE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT KESTRUNE_SANITIZE)
        message(FATAL_ERROR "The fuzz targets are built with clang and the sanitizers: use the preset fuzz.")
    endif()
    # Every library is instrumented for coverage; only the fuzz targets link the fuzzer's own main.
    add_compile_options(-fsanitize=fuzzer-no-link -g1)
endif()

find_program(CCACHE ccache)
if(CCACHE)
    # Relative paths let several checkouts share one cache.
    set(CMAKE_CXX_COMPILER_LAUNCHER env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1 "${CCACHE}")
endif()

find_program(MOLD mold)
if(MOLD)
    add_link_options(-fuse-ld=mold)
endif()
