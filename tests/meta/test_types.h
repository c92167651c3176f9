#pragma once

#include "meta/describe.h"

namespace kestrune {

struct Lantern {
    enum Fuel : int { eOil = 1, eWax = 2 };
    struct EnumFuel : Enum<Fuel> {};

    String mName;
    int mCount = 0;
    EnumFuel mFuel;
    Color mColor;
    Ptr<Lantern> mpSpare;
    bool mbSelected = false;
    DCArray<Lantern> mParts;
};

KESTRUNE_REFLECT(struct, Lantern::EnumFuel);
KESTRUNE_REFLECT(class, Lantern);

inline void Describe(TypeBuilder<Lantern::EnumFuel>& type) {
    DescribeEnum(type, {{"eOil", Lantern::eOil}, {"eWax", Lantern::eWax}});
}

inline void Describe(TypeBuilder<Lantern>& type) {
    type.Resource("lantern", "Lantern File")
        .Member("mName", &Lantern::mName)
        .Member("mCount", &Lantern::mCount)
        .Member("mFuel", &Lantern::mFuel)
        .Member("mColor", &Lantern::mColor)
        .Member("mpSpare", &Lantern::mpSpare)
        .Member("mbSelected", &Lantern::mbSelected, MemberFlag::kNotSerialized | MemberFlag::kNoObjectState)
        .Member("mParts", &Lantern::mParts);
}

}  // namespace kestrune
