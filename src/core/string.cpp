#include "core/string.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/crc.h"
#include "platform/classic_numbers.h"

namespace kestrune {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

bool MatchesCharacter(char c, char pattern) {
    return pattern == '?' ? c != '.' : ToLower(c) == ToLower(pattern);
}

}  // namespace

const String String::EmptyString;

bool IsEqualNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, ToLower, ToLower);
}

bool WildcardMatch(std::string_view text, std::string_view pattern) {
    // After a mismatch, the last star takes one more character and the rest of the pattern is tried again.
    std::size_t afterStar = pattern.npos;
    std::size_t starEnd = 0;
    std::size_t p = 0;
    for (std::size_t t = 0; t < text.size();) {
        if (p < pattern.size() && pattern[p] == '*') {
            afterStar = ++p;
            starEnd = t;
        } else if (p < pattern.size() && MatchesCharacter(text[t], pattern[p])) {
            ++p;
            ++t;
        } else if (afterStar != pattern.npos) {
            p = afterStar;
            t = ++starEnd;
        } else {
            return false;
        }
    }
    return pattern.find_first_not_of('*', p) == pattern.npos;
}

String::String(int value) : std::string(std::to_string(value)) {}
String::String(unsigned value) : std::string(std::to_string(value)) {}
String::String(float value) : std::string(fmt::format("{:f}", double{value})) {}

int String::ToInt() const {
    using Limits = std::numeric_limits<int>;
    return static_cast<int>(
        std::clamp<long long>(std::strtoll(c_str(), nullptr, 10), Limits::min(), Limits::max()));
}

float String::ToFloat() const {
    const platform::ClassicNumbers classic;
    return static_cast<float>(std::strtod(c_str(), nullptr));
}

std::uint32_t String::Crc32(bool caseSensitive) const {
    return caseSensitive ? CRC32(0, AsBytes(*this)) : LowerCopy().Crc32(true);
}

bool String::ContainsNoCase(std::string_view text) const {
    return LowerCopy().Contains(String(text).ToLower());
}

String& String::ToLower() {
    std::ranges::transform(*this, begin(), kestrune::ToLower);
    return *this;
}

String& String::ToUpper() {
    std::ranges::transform(*this, begin(), kestrune::ToUpper);
    return *this;
}

String String::LowerCopy() const {
    String copy = *this;
    copy.ToLower();
    return copy;
}

// Here and below, npos + 1 is 0: a search that finds nothing points at the start.
String& String::Trim() {
    erase(find_last_not_of(kBlanks) + 1);
    erase(0, find_first_not_of(kBlanks));
    return *this;
}

String& String::TrimTrailingNewlines() {
    erase(find_last_not_of("\r\n") + 1);
    return *this;
}

String& String::RemoveChars(std::string_view characters) {
    std::erase_if(*this, [&](char c) { return characters.find(c) != npos; });
    return *this;
}

String& String::ReplaceChars(std::string_view characters, char replacement) {
    const auto isListed = [&](char c) { return characters.find(c) != npos; };
    std::ranges::replace_if(*this, isListed, replacement);
    return *this;
}

String& String::RemoveQualifiers() {
    erase(0, find_last_of(":|") + 1);
    return *this;
}

String& String::ReplaceAll(std::string_view pattern, std::string_view replacement) {
    if (pattern.empty()) return *this;

    // A replacement that is longer than the pattern can keep forming it, even without containing it ("ab" by
    // "bbaa"). So the text may grow only as much as rescanning plausibly needs; then one pass finishes the
    // job.
    const bool containsPattern = replacement.find(pattern) != npos;
    const std::size_t rescanLimit = containsPattern ? 0 : 16 * (size() + 1) * (replacement.size() + 1);

    for (std::size_t at = find(pattern); at != npos; at = find(pattern, at)) {
        replace(at, pattern.size(), replacement);
        at = size() < rescanLimit ? at - std::min(at, pattern.size() - 1) : at + replacement.size();
    }
    return *this;
}

String& String::RemoveBetween(std::string_view opening, std::string_view closing) {
    if (opening.size() == 1 && closing.size() == 1) {
        // What lies before a cut then holds neither character, so the search goes on after the cut, and what
        // stays is copied once.
        std::string kept;
        std::size_t at = 0;
        for (;;) {
            const std::size_t first = find(opening[0], at);
            const std::size_t last = find(closing[0], at);
            if (last == npos || first >= last) break;
            kept.append(*this, at, first - at);
            at = last + 1;
        }
        if (at == 0) return *this;
        kept.append(*this, at);
        assign(std::move(kept));
        return *this;
    }
    // Longer texts can form anew across a cut, so each search starts from the beginning again.
    for (;;) {
        const std::size_t first = find(opening);
        const std::size_t last = find(closing);
        if (last == npos || first >= last) return *this;
        erase(first, last - first + 1);
    }
}

String& String::StripBracketedText() {
    return RemoveBetween(kOpenBracket, kCloseBracket).RemoveBetween(kOpenBrace, kCloseBrace).Trim();
}

std::vector<String::Section> String::ExtractBetween(std::string_view opening,
                                                    std::string_view closing) const {
    std::vector<Section> sections;
    if (opening.empty() || closing.empty()) return sections;

    const String text = LowerCopy();
    const String open = String(opening).ToLower();
    const String close = String(closing).ToLower();
    for (std::size_t first = text.find(open); first != npos;) {
        const std::size_t inner = first + open.size();
        const std::size_t innerEnd = text.find(close, inner);
        if (innerEnd == npos) break;
        const std::size_t next = innerEnd + close.size();
        sections.push_back(
            {substr(inner, innerEnd - inner), {static_cast<int>(first), static_cast<int>(next - 1)}});
        first = text.find(open, next);
    }
    return sections;
}

std::size_t String::FindFileName() const {
    return rfind(Contains("\\") ? '\\' : '/') + 1;
}

String String::FileName() const {
    return substr(FindFileName());
}

String String::Directory() const {
    return substr(0, FindFileName());
}

String String::LastDirectoryName() const {
    const std::size_t separator = rfind('\\');
    return separator == npos ? *this : String(substr(0, separator)).FileName();
}

String String::Extension() const {
    const std::size_t dot = rfind('.');
    return dot == npos ? "" : substr(dot + 1);
}

String& String::SetExtension(std::string_view extension) {
    RemoveExtension().append(".").append(extension);
    return *this;
}

String& String::RemoveExtension() {
    resize(std::min(size(), rfind('.')));
    return *this;
}

String& String::RemoveSecondExtension() {
    resize(std::min(size(), find('.', find('.') + 1)));
    return *this;
}

}  // namespace kestrune
