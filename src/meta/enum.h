// A choice that files store as an int and that scripts and editors know by name:
//
//     enum Fuel : int { eOil = 1, eWax = 2 };
//     struct EnumFuel : Enum<Fuel> {};
//
//     void Describe(TypeBuilder<EnumFuel>& type) { DescribeEnum(type, {{"eOil", eOil}, {"eWax", eWax}}); }

#pragma once

#include "core/string.h"
#include "meta/declare.h"

namespace kestrune {

struct EnumBase {};

// A file can hold any number, so give E the underlying type int, and every switch over it a default.
template <class E>
struct Enum : EnumBase {
    constexpr Enum(E value = {}) : mVal(value) {}
    constexpr operator E() const { return mVal; }

    E mVal;
};

// A value of an enumeration that a script has defined, held as its text.
struct ScriptEnum {
    friend bool operator==(const ScriptEnum&, const ScriptEnum&) = default;

    String mCurValue;
};

KESTRUNE_REFLECT(struct, EnumBase);
KESTRUNE_REFLECT(struct, ScriptEnum);

}  // namespace kestrune
