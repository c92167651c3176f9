#include "core/date_stamp.h"

#include <fmt/core.h>

#include "platform/clock.h"

namespace kestrune {
namespace {

// The index comes from files, so it may be anything.
std::string_view GetThreeLetterName(std::string_view names, std::size_t index) {
    return index < names.size() / 3 ? names.substr(index * 3, 3) : "???";
}

}  // namespace

void DateStamp::SetToNow() {
    SetFromTime(platform::GetCalendarTime());
}

void DateStamp::SetFromTime(std::int64_t time) {
    SetFromTm(platform::ToLocalTime(time));
}

void DateStamp::SetFromTm(const std::tm& time) {
    mSec = time.tm_sec;
    mMin = time.tm_min;
    mHour = time.tm_hour;
    mMday = time.tm_mday;
    mMon = time.tm_mon;
    mYear = time.tm_year;
    mWday = time.tm_wday;
    mYday = time.tm_yday;
    mIsdst = time.tm_isdst;
}

std::tm DateStamp::GetTm() const {
    return {.tm_sec = mSec,
            .tm_min = mMin,
            .tm_hour = mHour,
            .tm_mday = mMday,
            .tm_mon = mMon,
            .tm_year = mYear,
            .tm_wday = mWday,
            .tm_yday = mYday,
            .tm_isdst = mIsdst};
}

std::int64_t DateStamp::GetTime() const {
    return platform::FromLocalTime(GetTm());
}

String DateStamp::ToString() const {
    return fmt::format("{} {} {:2} {:02}:{:02}:{:02} {}", GetThreeLetterName("SunMonTueWedThuFriSat", mWday),
                       GetThreeLetterName("JanFebMarAprMayJunJulAugSepOctNovDec", mMon), mMday, mHour, mMin,
                       mSec, 1900 + mYear);
}

}  // namespace kestrune
