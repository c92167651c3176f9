// The one search through a set and its ancestors. For this layer's source files only.

#pragma once

#include <type_traits>

#include "props/property_set.h"

namespace kestrune {

// The way from the first set of a walk to the current one.
struct PropertySet::Trail {
    const PropertySet* mpSet;
    const Trail* mpPrevious;
    std::uint64_t mWalk;
    int mGeneration;
};

// Visits the set and then, depth first, the parents that can be loaded, each once however many ways lead to
// it, up to kMaxGenerations above the first set. The visitor is given the set, and its generation too when it
// takes one. Answers whether the visitor stopped it. Files can name each other as parents, and that is found
// out only when they register, so the walk guards itself against going round, by its way as well, since a
// walk inside a load takes the marks over.
template <class Visitor>
bool PropertySet::Walk(KeyScope scope, Visitor&& visit, const Trail* trail) const {
    const std::uint64_t walk = trail ? trail->mWalk : NextMark();
    if (mLastWalk == walk) return false;
    for (const Trail* step = trail; step; step = step->mpPrevious) {
        if (step->mpSet == this) return false;
    }
    mLastWalk = walk;
    const int generation = trail ? trail->mGeneration + 1 : 0;
    const Step next = [&] {
        if constexpr (std::is_invocable_v<Visitor&, const PropertySet&, int>)
            return visit(*this, generation);
        else
            return visit(*this);
    }();
    if (next != Step::eGoOn || scope == KeyScope::eLocal) return next == Step::eStop;
    if (generation == kMaxGenerations) return false;

    const Trail here{this, trail, walk, generation};
    for (const Handle<PropertySet>& handle : mParentList) {
        const PropertySet* parent = handle.GetObject();
        if (parent && parent->Walk(scope, visit, &here)) return true;
    }
    return false;
}

}  // namespace kestrune
