// All that a header needs to make its type a reflected one:
//
//     struct Wick { ... };
//     KESTRUNE_REFLECT(class, Wick);
//
// and in its source file, which includes "meta/describe.h":
//
//     void Describe(TypeBuilder<Wick>& type) { ... }
//
// The keyword and the name are hashed into files. They are those of the file format, whatever the C++
// declaration says. The type may be incomplete; a type with private members makes its Describe a friend.

#pragma once

#include <string_view>

#include "core/string.h"

namespace kestrune {

class MetaClassDescription;
class MetaStream;

template <class T>
class TypeBuilder;

// Carries a type to an overload of TypeName.
template <class T>
struct TypeTag {};

}  // namespace kestrune

// For a type that is only ever pointed at.
#define KESTRUNE_TYPE_NAME(keyword, ...)                                                     \
    [[maybe_unused]] constexpr std::string_view TypeName(::kestrune::TypeTag<__VA_ARGS__>) { \
        return #keyword " " #__VA_ARGS__;                                                    \
    }                                                                                        \
    static_assert(true)

#define KESTRUNE_REFLECT(keyword, ...)        \
    KESTRUNE_TYPE_NAME(keyword, __VA_ARGS__); \
    void Describe(::kestrune::TypeBuilder<__VA_ARGS__>& type)

// For a type that needs an identity but has no members, flags or operations to describe.
#define KESTRUNE_REFLECT_OPAQUE(keyword, ...)                                       \
    [[maybe_unused]] inline void Describe(::kestrune::TypeBuilder<__VA_ARGS__>&) {} \
    KESTRUNE_TYPE_NAME(keyword, __VA_ARGS__)
