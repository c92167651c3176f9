// A reference to one palette class of a style guide, and optionally one of its groups, as chores, dialog
// elements and per-actor overrides keep them. It names the class by its unique id, so it survives reordering;
// older files name the class by its index, which reading converts once the guide loads. The style-guide
// override map may redirect a reference once.

#pragma once

#include "core/uid.h"
#include "meta/containers/array.h"
#include "meta/declare.h"
#include "resource/handle.h"

namespace kestrune {

class ActingPaletteClass;

class StyleGuideRef {
public:
    // Takes the guide's default class, when the guide loads.
    void SetStyleGuide(const Handle<StyleGuide>& guide);
    // An id that the loaded guide, or its class, does not hold becomes -1, with a console line.
    void SetPaletteClassUID(int id);
    void SetPaletteClassGroupUID(int id);
    [[nodiscard]] ActingPaletteClass* GetPaletteClass() const;
    [[nodiscard]] bool HasPaletteClass() const { return GetPaletteClass() != nullptr; }
    // Follows the override map once: to the replacement's default class for the default class, else to its
    // class of the same name. Nothing changes when there is no such class.
    void Update();
    StyleGuideRef& Refresh() {
        Update();
        return *this;
    }

    Handle<StyleGuide> mhStyleGuide;
    int mPaletteClassUID = UID::InvalidID;
    int mPaletteClassGroupUID = UID::InvalidID;
    bool mOverridden = false;
    // -1 in a current reference.
    int mPaletteClassIndex = -1;
    // Kept and stored; nothing here reads it.
    DArray<bool> mPalettesUsed;
};

KESTRUNE_REFLECT(class, StyleGuideRef);

}  // namespace kestrune
