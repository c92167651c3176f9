// The descriptions of the types that lie below the reflection layer, and so cannot stand beside their types.

#pragma once

#include "core/date_stamp.h"
#include "core/flags.h"
#include "core/integers.h"
#include "core/math/bounds.h"
#include "core/math/color.h"
#include "core/math/polar.h"
#include "core/perf_counter.h"
#include "core/range.h"
#include "core/symbol.h"
#include "core/uid.h"
#include "meta/declare.h"

namespace kestrune {

// A text for tools. Streams keep a place for it but never its characters.
struct DebugString : String {
    using String::String;
};

// The first step of registering types at each start-up.
void RegisterCoreTypes();

#define KESTRUNE_REFLECT_INTRINSIC(name, ...)                   \
    constexpr std::string_view TypeName(TypeTag<__VA_ARGS__>) { \
        return name;                                            \
    }                                                           \
    void Describe(TypeBuilder<__VA_ARGS__>& type)

KESTRUNE_REFLECT_INTRINSIC("bool", bool);
KESTRUNE_REFLECT_INTRINSIC("char", char);
KESTRUNE_REFLECT_INTRINSIC("unsigned char", unsigned char);
KESTRUNE_REFLECT_INTRINSIC("short", short);
KESTRUNE_REFLECT_INTRINSIC("unsigned short", unsigned short);
KESTRUNE_REFLECT_INTRINSIC("int", int);
KESTRUNE_REFLECT_INTRINSIC("unsigned int", unsigned int);
KESTRUNE_REFLECT_INTRINSIC("long", Long);
KESTRUNE_REFLECT_INTRINSIC("unsigned long", ULong);
KESTRUNE_REFLECT_INTRINSIC("unsigned __int64", UInt64);
KESTRUNE_REFLECT_INTRINSIC("float", float);
KESTRUNE_REFLECT_INTRINSIC("double", double);

#undef KESTRUNE_REFLECT_INTRINSIC

KESTRUNE_REFLECT(class, String);
KESTRUNE_REFLECT(class, DebugString);
KESTRUNE_REFLECT(class, Symbol);
KESTRUNE_REFLECT(class, Flags);

KESTRUNE_REFLECT(class, Vector2);
KESTRUNE_REFLECT(class, Vector3);
KESTRUNE_REFLECT(class, Quaternion);
KESTRUNE_REFLECT(class, Color);
KESTRUNE_REFLECT(class, Transform);
KESTRUNE_REFLECT(class, BoundingBox);
KESTRUNE_REFLECT(class, Sphere);
KESTRUNE_REFLECT(class, Polar);
KESTRUNE_REFLECT(class, Range);
KESTRUNE_REFLECT(class, Rect);
KESTRUNE_REFLECT(class, TRange<float>);
KESTRUNE_REFLECT(class, TRect<float>);

KESTRUNE_REFLECT(class, UID::Generator);
KESTRUNE_REFLECT(class, UID::Owner);
KESTRUNE_REFLECT(class, DateStamp);
KESTRUNE_REFLECT_OPAQUE(class, PerfCounter);
KESTRUNE_REFLECT_OPAQUE(struct, PerfCounter::ChildCallInfo);

}  // namespace kestrune
