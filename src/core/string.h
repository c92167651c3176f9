// The engine's text: bytes, of which only the 26 ASCII letters have case, whatever the locale.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/range.h"
#include "platform/ascii.h"

namespace kestrune {

using platform::ToLower;
using platform::ToUpper;

[[nodiscard]] bool IsEqualNoCase(std::string_view a, std::string_view b);

// A hash of a text whatever its case, which makes no copy of the text; IsEqualNoCase is its comparison.
struct NoCaseHash {
    [[nodiscard]] std::size_t operator()(std::string_view text) const {
        std::uint64_t hash = 14695981039346656037ull;
        for (const char c : text) hash = (hash ^ static_cast<unsigned char>(ToLower(c))) * 1099511628211ull;
        return static_cast<std::size_t>(hash);
    }
};

struct NoCaseEqual {
    [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const {
        return IsEqualNoCase(a, b);
    }
};

// Ignores case. '*' matches any run of characters; '?' matches any one character but a dot.
[[nodiscard]] bool WildcardMatch(std::string_view text, std::string_view pattern);

// The markers of a line's text: a [director's comment] and an {acting command}.
inline constexpr std::string_view kOpenBracket = "[";
inline constexpr std::string_view kCloseBracket = "]";
inline constexpr std::string_view kOpenBrace = "{";
inline constexpr std::string_view kCloseBrace = "}";

// Operations that answer a String& work in place.
class String : public std::string {
public:
    struct Section;

    using std::string::string;
    String() = default;
    String(std::string text) : std::string(std::move(text)) {}
    explicit String(std::string_view text) : std::string(text) {}

    explicit String(int value);
    explicit String(unsigned value);
    // With six decimals.
    explicit String(float value);

    // The number at the start of the text, as the C library reads it; 0 when there is none.
    [[nodiscard]] int ToInt() const;
    [[nodiscard]] float ToFloat() const;

    [[nodiscard]] std::uint32_t Crc32(bool caseSensitive) const;

    // Comparing
    [[nodiscard]] bool StartsWith(std::string_view text) const { return starts_with(text); }
    [[nodiscard]] bool EndsWith(std::string_view text) const { return ends_with(text); }
    [[nodiscard]] bool Contains(std::string_view text) const { return find(text) != npos; }
    [[nodiscard]] bool ContainsNoCase(std::string_view text) const;
    [[nodiscard]] bool IsEqualNoCase(std::string_view text) const {
        return kestrune::IsEqualNoCase(*this, text);
    }

    // This string is the pattern.
    [[nodiscard]] bool WildcardMatch(std::string_view text) const {
        return kestrune::WildcardMatch(text, *this);
    }
    [[nodiscard]] bool WildcardNoMatch(std::string_view text) const { return !WildcardMatch(text); }

    // Editing
    String& ToLower();
    String& ToUpper();
    [[nodiscard]] String LowerCopy() const;

    // Of blanks, tabs and line ends.
    String& Trim();
    String& TrimTrailingNewlines();
    String& RemoveChars(std::string_view characters);
    String& RemoveSpaces() { return RemoveChars(" "); }
    String& ReplaceSpaces() { return ReplaceChars(" ", '_'); }
    String& EscapeBackslashes() { return ReplaceAll("\\", "\\\\"); }
    String& EscapeQuotes() { return ReplaceAll("\"", "\\\""); }

    // "agent:node|value" becomes "value".
    String& RemoveQualifiers();

    // Also replaces what a replacement forms with its neighbours, unless that could go on for ever.
    String& ReplaceAll(std::string_view pattern, std::string_view replacement);

    // Stops at a closing text that comes before the first opening text.
    String& RemoveBetween(std::string_view opening, std::string_view closing);

    // Leaves the spoken part of a line: no [director's comments] and no {acting commands}.
    String& StripBracketedText();

    // The enclosed sections, from left to right. They don't nest, and the delimiters match in any case.
    [[nodiscard]] std::vector<Section> ExtractBetween(std::string_view opening,
                                                      std::string_view closing) const;

    // Paths. A backslash wins over any later slash, and the extension starts at the last dot of the whole
    // text.
    [[nodiscard]] bool HasPathSeparator() const { return find_first_of("\\/") != npos; }
    [[nodiscard]] String FileName() const;
    // With its trailing separator.
    [[nodiscard]] String Directory() const;
    [[nodiscard]] String LastDirectoryName() const;
    // Without the dot.
    [[nodiscard]] String Extension() const;
    String& SetExtension(std::string_view extension);
    String& RemoveExtension();
    // "x.y.z" becomes "x.y".
    String& RemoveSecondExtension();
    String& ReplaceForwardSlashes() { return ReplaceChars("/", '\\'); }
    String& ReplaceBackslashes() { return ReplaceChars("\\", '/'); }
    String& MakeValidFileName() { return ReplaceChars(":\"<> *?", '_'); }

    static const String EmptyString;

private:
    String& ReplaceChars(std::string_view characters, char replacement);
    [[nodiscard]] std::size_t FindFileName() const;
};

struct String::Section {
    String mText;  // Without the delimiters.
    Range mRange;  // The first and last index, with the delimiters.
};

}  // namespace kestrune

template <>
struct std::hash<kestrune::String> : std::hash<std::string> {};
