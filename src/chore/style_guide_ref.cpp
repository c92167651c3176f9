#include "chore/style_guide_ref.h"

#include "acting/style_guide.h"
#include "acting/style_guide_mapper.h"
#include "core/console.h"
#include "meta/describe.h"
#include "resource/handle_types.h"

namespace kestrune {
namespace {

// An older reference gets the id of the class at its index, or of the default class, once its guide loads.
MetaResult SerializeReference(StyleGuideRef& ref, MetaStream& stream) {
    const MetaResult result = Meta::Serialize.Default(ref, stream);
    if (ref.mPaletteClassIndex == -1 || stream.HasFailed()) return result;
    if (const StyleGuide* guide = ref.mhStyleGuide.GetObject()) {
        const int index = ref.mPaletteClassIndex;
        if (index >= 0 && index < static_cast<int>(guide->mPaletteClassPtrs.size())) {
            ref.mPaletteClassUID = guide->mPaletteClassPtrs[index]->miUniqueID;
        } else if (const ActingPaletteClass* fallback = guide->GetDefaultPaletteClass()) {
            ref.mPaletteClassUID = fallback->miUniqueID;
            Log("Warning, bad ActingPaletteClass index in StyleGuideRef object.  Using default "
                "ActingPaletteClass\n");
        }
    }
    Log("Updated StyleGuideRef to most recent version.\n");
    ref.mPaletteClassIndex = -1;
    return result;
}

}  // namespace

void Describe(TypeBuilder<StyleGuideRef>& type) {
    type.Member("mhStyleGuide", &StyleGuideRef::mhStyleGuide)
        .Member("mPaletteClassUID", &StyleGuideRef::mPaletteClassUID)
        .Member("mPaletteClassGroupUID", &StyleGuideRef::mPaletteClassGroupUID)
        .Member("mOverridden", &StyleGuideRef::mOverridden, MemberFlag::kEditorHidden)
        .Member("mPaletteClassIndex", &StyleGuideRef::mPaletteClassIndex, MemberFlag::kEditorHidden)
        .Member("mPalettesUsed", &StyleGuideRef::mPalettesUsed, MemberFlag::kEditorHidden);
    type.On(Meta::AddToPanel, Meta::DoNothing).On(Meta::Serialize, SerializeReference);
}

void StyleGuideRef::SetStyleGuide(const Handle<StyleGuide>& guide) {
    mhStyleGuide = guide;
    const StyleGuide* loaded = guide.GetObject();
    if (!loaded) return;
    const ActingPaletteClass* byDefault = loaded->GetDefaultPaletteClass();
    SetPaletteClassUID(byDefault ? byDefault->miUniqueID : UID::InvalidID);
}

void StyleGuideRef::SetPaletteClassUID(int id) {
    mPaletteClassUID = id;
    const StyleGuide* guide = mhStyleGuide.GetObject();
    if (id == UID::InvalidID || !guide || guide->FindPaletteClassByID(id)) return;
    Log("StyleGuideRef::SetPaletteClassUID: Warning, palette class with id \"{}\" does not exist in style "
        "guide "
        "\"{}\".  Setting to uninitialized...\n",
        id, mhStyleGuide.GetObjectName());
    mPaletteClassUID = UID::InvalidID;
}

void StyleGuideRef::SetPaletteClassGroupUID(int id) {
    mPaletteClassGroupUID = id;
    const ActingPaletteClass* paletteClass = GetPaletteClass();
    if (id == UID::InvalidID || !paletteClass || paletteClass->FindGroupByID(id)) return;
    Log("StyleGuideRef::SetPaletteClassGroupUID: Warning, palette class group with id \"{}\" does not exist "
        "in "
        "style guide \"{}\".  Setting to uninitialized...\n",
        id, mhStyleGuide.GetObjectName());
    mPaletteClassGroupUID = UID::InvalidID;
}

ActingPaletteClass* StyleGuideRef::GetPaletteClass() const {
    const StyleGuide* guide = mhStyleGuide.GetObject();
    return guide ? guide->FindPaletteClassByID(mPaletteClassUID) : nullptr;
}

void StyleGuideRef::Update() {
    if (mOverridden || !mhStyleGuide.GetObject()) return;
    const Handle<StyleGuide> replacement = StyleGuideMapper::MapStyleGuide(mhStyleGuide);
    // A load may run the loading call, whose script may read either guide again. Both are loaded and then
    // found again, which once they are locked loads neither.
    const HandleLock<StyleGuide> lockedGuide(mhStyleGuide), lockedReplacement(replacement);
    if (!mhStyleGuide.GetObject() || !replacement.GetObject()) return;
    const StyleGuide* guide = mhStyleGuide.GetObject();
    const StyleGuide* other = replacement.GetObject();
    const ActingPaletteClass* current = GetPaletteClass();
    if (!guide || !other || !current) return;
    const ActingPaletteClass* chosen = nullptr;
    if (current == guide->GetDefaultPaletteClass()) {
        chosen = other->GetDefaultPaletteClass();
    } else {
        for (const auto& candidate : other->mPaletteClassPtrs) {
            if (candidate->mName.IsEqualNoCase(current->mName)) {
                chosen = candidate.get();
                break;
            }
        }
    }
    if (!chosen) return;
    const int id = chosen->miUniqueID;
    mhStyleGuide = replacement;
    SetPaletteClassUID(id);
    mOverridden = true;
}

}  // namespace kestrune
