// Which animation or chore shows each phoneme: the ".ptable" resource that an agent names in its property
// "Phoneme Table". A new table holds the eleven phonemes of lip sync, each showing nothing.

#pragma once

#include "anim/anim_or_chore.h"
#include "meta/containers/map.h"
#include "meta/declare.h"

namespace kestrune {

class Animation;

class PhonemeTable {
public:
    PhonemeTable();

    // The phoneme's animation, loaded on demand; null when it has none that loads. Chores that show a
    // phoneme are played by the lip sync of the chore layer.
    [[nodiscard]] Animation* GetAnimation(const String& phoneme) const;

    // These replace both handles of the entry, or make it.
    void SetAnimation(const String& phoneme, const Handle<Animation>& animation);
    void SetChore(const String& phoneme, const Handle<Chore>& chore);

    // The phonemes that have something to show.
    [[nodiscard]] Set<String> GetPhonemeNames() const;
    // Empty, and 0, for a phoneme that is not in the table.
    [[nodiscard]] String GetResourceName(const String& phoneme) const;
    [[nodiscard]] float GetLength(const String& phoneme) const;

    // Null for a phoneme that is not in the table.
    [[nodiscard]] const AnimOrChore* Find(const String& phoneme) const;

    String mName;
    Map<String, AnimOrChore> mAnimations;
};

// The agent keys of lip sync: the mouth shape to show now, and the table that shows it.
inline constexpr Symbol kPhonemeKey{"Phoneme"};
inline constexpr Symbol kPhonemeTableKey{"Phoneme Table"};

KESTRUNE_REFLECT(class, PhonemeTable);

}  // namespace kestrune
