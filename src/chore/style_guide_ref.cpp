#include "chore/style_guide_ref.h"

#include "meta/describe.h"
#include "resource/handle_types.h"

namespace kestrune {

// Style guides are not loaded yet, so an older reference keeps its index: nothing is converted, and nothing
// is reported.
void Describe(TypeBuilder<StyleGuideRef>& type) {
    type.Member("mhStyleGuide", &StyleGuideRef::mhStyleGuide)
        .Member("mPaletteClassUID", &StyleGuideRef::mPaletteClassUID)
        .Member("mPaletteClassGroupUID", &StyleGuideRef::mPaletteClassGroupUID)
        .Member("mOverridden", &StyleGuideRef::mOverridden, MemberFlag::kEditorHidden)
        .Member("mPaletteClassIndex", &StyleGuideRef::mPaletteClassIndex, MemberFlag::kEditorHidden)
        .Member("mPalettesUsed", &StyleGuideRef::mPalettesUsed, MemberFlag::kEditorHidden);
    type.On(Meta::AddToPanel, Meta::DoNothing);
}

}  // namespace kestrune
