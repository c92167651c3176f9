// The mouth shape an agent should show now, and how long the change to it takes: the value of the agent
// property "Phoneme". Phoneme keys never blend.

#pragma once

#include "core/string.h"
#include "meta/declare.h"

namespace kestrune {

struct PhonemeKey {
    PhonemeKey() = default;
    PhonemeKey(String phoneme, float transitionTime)
        : mPhoneme(std::move(phoneme)), mTransitionTime(transitionTime) {}

    // The neutral key, which names no entry of a phoneme table.
    [[nodiscard]] static const PhonemeKey& GetDefault();

    // "%s %f". A name with blanks does not survive the way back.
    [[nodiscard]] String ToString() const;
    // A token of up to 255 characters and a number; without both, false and no change.
    bool FromString(const String& text);

    friend bool operator==(const PhonemeKey&, const PhonemeKey&) = default;

    String mPhoneme = "Neutral";
    float mTransitionTime = 0.0f;
};

KESTRUNE_REFLECT(struct, PhonemeKey);

}  // namespace kestrune
