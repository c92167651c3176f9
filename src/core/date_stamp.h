#pragma once

#include <cstdint>
#include <ctime>

#include "core/string.h"

namespace kestrune {

// A local calendar time as it is stored: the fields of std::tm, narrowed. A new stamp holds the present.
struct DateStamp {
    DateStamp() { SetToNow(); }

    void SetToNow();
    void SetFromTime(std::int64_t time);
    void SetFromTm(const std::tm& time);

    [[nodiscard]] std::tm GetTm() const;
    [[nodiscard]] std::int64_t GetTime() const;

    // "Sat Dec 12 19:58:06 2026"
    [[nodiscard]] String ToString() const;

    std::uint8_t mSec;
    std::uint8_t mMin;
    std::uint8_t mHour;
    std::uint8_t mMday;
    std::uint8_t mMon;
    std::uint8_t mYear;  // Since 1900.
    std::uint8_t mWday;
    std::uint16_t mYday;
    std::uint8_t mIsdst;
};

}  // namespace kestrune
