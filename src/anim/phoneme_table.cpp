#include "anim/phoneme_table.h"

#include "anim/animation.h"
#include "resource/handle_types.h"

namespace kestrune {

PhonemeTable::PhonemeTable() {
    for (const char* phoneme : {"AA", "EE", "I", "O", "U", "MM", "FV", "TH", "LL", "NN", "SH"})
        mAnimations[phoneme];
}

Animation* PhonemeTable::GetAnimation(const String& phoneme) const {
    const auto found = mAnimations.find(phoneme);
    return found != mAnimations.end() ? found->second.GetAnimation().GetObject() : nullptr;
}

void PhonemeTable::SetAnimation(const String& phoneme, const Handle<Animation>& animation) {
    mAnimations[phoneme].SetAnimation(animation);
}

void PhonemeTable::SetChore(const String& phoneme, const Handle<Chore>& chore) {
    mAnimations[phoneme].SetChore(chore);
}

const AnimOrChore* PhonemeTable::Find(const String& phoneme) const {
    const auto found = mAnimations.find(phoneme);
    return found != mAnimations.end() ? &found->second : nullptr;
}

Set<String> PhonemeTable::GetPhonemeNames() const {
    Set<String> names;
    for (const auto& [phoneme, shown] : mAnimations) {
        if (shown.HasObject()) names.insert(phoneme);
    }
    return names;
}

String PhonemeTable::GetResourceName(const String& phoneme) const {
    const auto found = mAnimations.find(phoneme);
    return found != mAnimations.end() ? found->second.GetName() : String();
}

float PhonemeTable::GetLength(const String& phoneme) const {
    const auto found = mAnimations.find(phoneme);
    return found != mAnimations.end() ? found->second.GetLength() : 0.0f;
}

// Reading merges into the default phonemes.
void Describe(TypeBuilder<PhonemeTable>& type) {
    type.Resource("ptable", "Phoneme Table File")
        .Member("mName", &PhonemeTable::mName, MemberFlag::kEditorHidden)
        .Member("mAnimations", &PhonemeTable::mAnimations);
    type.On(Meta::SetObjectName, [](PhonemeTable& table, const String& name) { table.mName = name; });
}

}  // namespace kestrune
