#include "anim/phoneme_key.h"

#include <fmt/format.h>

#include <cstdio>

#include "meta/describe.h"
#include "platform/classic_numbers.h"

namespace kestrune {

const PhonemeKey& PhonemeKey::GetDefault() {
    static const PhonemeKey neutral;
    return neutral;
}

String PhonemeKey::ToString() const {
    return fmt::format("{} {:f}", mPhoneme, mTransitionTime);
}

bool PhonemeKey::FromString(const String& text) {
    char phoneme[256];
    float time = 0.0f;
    const platform::ClassicNumbers classic;
    if (std::sscanf(text.c_str(), "%255s %f", phoneme, &time) != 2) return false;
    mPhoneme = phoneme;
    mTransitionTime = time;
    return true;
}

void Describe(TypeBuilder<PhonemeKey>& type) {
    type.Member("mPhoneme", &PhonemeKey::mPhoneme).Member("mTransitionTime", &PhonemeKey::mTransitionTime);
    type.On(Meta::ToString, [](const PhonemeKey& key, String& text) { text = key.ToString(); })
        .On(Meta::FromString, &PhonemeKey::FromString)
        .On(Meta::Equivalence, Meta::CompareWithOperator<PhonemeKey>);
}

}  // namespace kestrune
