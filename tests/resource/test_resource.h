#pragma once

#include "support/resource_fixture.h"

namespace kestrune {

// A resource that tells what is done to it.
struct Candle {
    ~Candle() { ++sDestroyedCount; }

    int mLength = 0;
    String mName;
    Handle<Candle> mhNext;
    HandleLock<Candle> mhHeld;
    String mEvents;
    static inline int sDestroyedCount = 0;
};

KESTRUNE_REFLECT(class, Candle);

inline void Describe(TypeBuilder<Candle>& type) {
    type.Resource("candle", "Candle").Member("mLength", &Candle::mLength);
    type.Member("mhNext", &Candle::mhNext).Member("mhHeld", &Candle::mhHeld);
    type.On(Meta::ResourceLock, [](Candle& candle) { candle.mEvents += "lock "; })
        .On(Meta::ResourceUnlock, [](Candle& candle) { candle.mEvents += "unlock "; })
        .On(Meta::LoadDependantResources, [](Candle& candle) { candle.mEvents += "dependants "; })
        .On(Meta::SetObjectName, [](Candle& candle, const String& name) { candle.mName = name; });
}

class CandleFixture : public ResourceFixture {
protected:
    CandleFixture() {
        RegisterTypes<Candle>();
        WriteResource("a.candle", Candle{1});
        WriteResource("b.candle", Candle{2});
        Candle::sDestroyedCount = 0;
    }

    [[nodiscard]] int CountLines(std::string_view text) const {
        return std::ranges::count(mConsole.GetLines(), text, &ConsoleLine::mText);
    }
};

}  // namespace kestrune
