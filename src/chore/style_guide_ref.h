// A reference to one palette class of a style guide, as a chore's editor settings keep one for each agent
// under "Chore Styleguide Refs". Older files name the class by its index; such a reference keeps the index,
// and is written back with it, until its guide loads and gives the class's unique id.

#pragma once

#include "meta/containers/array.h"
#include "meta/declare.h"
#include "resource/handle.h"

namespace kestrune {

class StyleGuideRef {
public:
    Handle<StyleGuide> mhStyleGuide;
    int mPaletteClassUID = 0;
    int mPaletteClassGroupUID = 0;
    bool mOverridden = false;
    // -1 in a current reference.
    int mPaletteClassIndex = -1;
    DArray<bool> mPalettesUsed;
};

KESTRUNE_REFLECT(class, StyleGuideRef);

}  // namespace kestrune
