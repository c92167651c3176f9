// The game's replacements of style guides: one resource, named by the preference "Style Guide Override Map",
// maps each replaced guide to the guide to act by instead.

#pragma once

#include "meta/containers/map.h"
#include "meta/declare.h"
#include "resource/handle.h"

namespace kestrune {

class StyleGuideMapper {
public:
    static constexpr Symbol kMapPreferenceKey{"Style Guide Override Map"};

    // The replacement, or an empty handle: never the guide itself. Only a missing preference is reported.
    [[nodiscard]] static Handle<StyleGuide> MapStyleGuide(const Handle<StyleGuide>& guide);

    Map<Handle<StyleGuide>, Handle<StyleGuide>> mStyleGuideMap;
};

KESTRUNE_REFLECT(class, StyleGuideMapper);

}  // namespace kestrune
