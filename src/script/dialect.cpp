#include "script/dialect.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/classic_numbers.h"
#include "script/lua.h"

namespace kestrune::ScriptDialect {
namespace {

bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The interpreter ends a line at a line feed, a carriage return or a pair of the two in either order.
bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// A number as the interpreter reads it, rounded to a float and written so that it reads back exactly.
std::string RoundNumber(std::string_view literal) {
    const platform::ClassicNumbers classic;
    const std::string text(literal);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return text;
    // Beyond the largest float a literal rounds to it or to infinity, as a float reading of the text does.
    const float rounded = value <= std::numeric_limits<float>::max() ? static_cast<float>(value)
                                                                     : std::strtof(text.c_str(), nullptr);
    if (!std::isfinite(rounded)) return "1e999";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", static_cast<double>(rounded));
    return buffer;
}

class Translator {
public:
    explicit Translator(std::string_view source) : mSource(source) {}

    std::string Run() {
        // A first line that starts with "#" is skipped, as the older dialect skips it; its line end stays.
        if (At() == '#') mPosition = std::min(mSource.find_first_of("\r\n"), mSource.size());
        while (mPosition < mSource.size()) Step();
        return std::move(mOutput);
    }

private:
    // A generic `for` waits for the `do` that ends its expressions at the depths it began at.
    struct PendingForIn {
        int mBracketDepth;
        int mBlockDepth;
        std::size_t mExpressionsStart;  // In the output.
    };

    [[nodiscard]] char At(std::size_t offset = 0) const {
        return mPosition + offset < mSource.size() ? mSource[mPosition + offset] : '\0';
    }

    void Step() {
        const char c = At();
        if (c == '-' && At(1) == '-') return Comment();
        if (c == '[' && At(1) == '[') return LongBracket();
        if (const int level = LeveledBracketLevel(0); level > 0) return LeveledBracket(level);
        if (c == '"' || c == '\'') return QuotedString(c);
        if (IsDigit(c) || (c == '.' && IsDigit(At(1)))) return Number();
        if (c == '.') return Copy(At(1) == '.' ? (At(2) == '.' ? 3 : 2) : 1);
        if (IsNameStart(c)) return Name();
        if (c == '(' || c == '[' || c == '{') ++mBracketDepth;
        if (c == ')' || c == ']' || c == '}') --mBracketDepth;
        if (c == '=' && At(1) != '=' && mbAfterFor) mbAfterFor = false;
        if (c == '=' && At(1) == '=') return Copy(2);
        Copy(1);
    }

    // 0 where no line ends, else the characters of the line end that starts there.
    [[nodiscard]] std::size_t LineEndLength(std::size_t position) const {
        if (position >= mSource.size() || !IsLineEnd(mSource[position])) return 0;
        const bool pair = position + 1 < mSource.size() && IsLineEnd(mSource[position + 1]) &&
                          mSource[position + 1] != mSource[position];
        return pair ? 2 : 1;
    }

    void Copy(std::size_t count) {
        mOutput.append(mSource.substr(mPosition, count));
        mPosition += count;
    }

    void Comment() {
        if (At(2) == '[' && At(3) == '[') {
            Copy(2);
            return LongBracket();
        }
        if (const int level = LeveledBracketLevel(2); level > 0) {
            Copy(2);
            return LeveledBracket(level);
        }
        const std::size_t end = mSource.find_first_of("\r\n", mPosition);
        Copy((end == std::string_view::npos ? mSource.size() : end) - mPosition);
    }

    // The count of "=" in a long bracket that opens at the offset, "[", "=" and "[", or -1 where none opens.
    [[nodiscard]] int LeveledBracketLevel(std::size_t offset) const {
        if (At(offset) != '[') return -1;
        std::size_t end = offset + 1;
        while (At(end) == '=') ++end;
        return At(end) == '[' ? static_cast<int>(end - offset - 1) : -1;
    }

    // A long bracket with "=" is the interpreter's own, which the older dialect did not have: its content
    // stays as it is.
    void LeveledBracket(int level) {
        const std::string closing = ']' + std::string(static_cast<std::size_t>(level), '=') + ']';
        const std::size_t end = mSource.find(closing, mPosition + static_cast<std::size_t>(level) + 2);
        Copy(end == std::string_view::npos ? mSource.size() - mPosition : end + closing.size() - mPosition);
    }

    // [[ ... ]] with nesting becomes a bracket of a level that its content cannot close.
    void LongBracket() {
        std::size_t position = mPosition + 2;
        int depth = 1;
        while (position < mSource.size() && depth > 0) {
            if (mSource.compare(position, 2, "[[") == 0) {
                ++depth;
                position += 2;
            } else if (mSource.compare(position, 2, "]]") == 0) {
                --depth;
                position += 2;
            } else {
                ++position;
            }
        }
        if (depth > 0) return Copy(mSource.size() - mPosition);  // The compiler reports it.

        const std::string_view content = mSource.substr(mPosition + 2, position - mPosition - 4);
        // Neither the content nor its end with the first "]" of the closing bracket may close it: a content
        // that ends in "]=" closes "[=[" early.
        const std::string_view contentAndEnd = mSource.substr(mPosition + 2, content.size() + 1);
        std::string level;
        while (contentAndEnd.find("]" + level + "]") != std::string_view::npos) level += '=';
        mOutput += '[' + level + '[';
        mOutput.append(content);
        mOutput += ']' + level + ']';
        mPosition = position;
    }

    void QuotedString(char quote) {
        std::size_t position = mPosition + 1;
        while (position < mSource.size() && mSource[position] != quote && !IsLineEnd(mSource[position])) {
            // An escaped line end, of either kind, goes on with the string on the next line.
            position +=
                mSource[position] == '\\' ? 1 + std::max<std::size_t>(LineEndLength(position + 1), 1) : 1;
        }
        Copy(std::min(position + 1, mSource.size()) - mPosition);
    }

    void Number() {
        std::size_t end = mPosition;
        if (At() == '0' && (At(1) == 'x' || At(1) == 'X')) end += 2;
        while (end < mSource.size() && (IsNameChar(mSource[end]) || mSource[end] == '.')) {
            const bool exponent = (mSource[end] == 'e' || mSource[end] == 'E') &&
                                  mSource.substr(mPosition, 2) != "0x" &&
                                  mSource.substr(mPosition, 2) != "0X";
            ++end;
            if (exponent && end < mSource.size() && (mSource[end] == '+' || mSource[end] == '-')) ++end;
        }
        mOutput += RoundNumber(mSource.substr(mPosition, end - mPosition));
        mPosition = end;
    }

    void Name() {
        std::size_t end = mPosition;
        while (end < mSource.size() && IsNameChar(mSource[end])) ++end;
        const std::string_view name = mSource.substr(mPosition, end - mPosition);

        if (name == "do" && !mPending.empty() && mPending.back().mBracketDepth == mBracketDepth &&
            mPending.back().mBlockDepth == mBlockDepth) {
            // A `for` without expressions stays the syntax error that it is.
            if (mOutput.find_first_not_of(" \t\r\n", mPending.back().mExpressionsStart) != std::string::npos)
                mOutput += ") ";
            mPending.pop_back();
        }
        mOutput.append(name);
        mPosition = end;

        if (name == "for") {
            mbAfterFor = true;
        } else if (name == "in" && mbAfterFor) {
            mbAfterFor = false;
            mOutput += ' ';
            mOutput += kForInFunction;
            mOutput += '(';
            mPending.push_back({mBracketDepth, mBlockDepth, mOutput.size()});
        } else if (name == "function" || name == "if" || name == "do") {
            ++mBlockDepth;
        } else if (name == "end") {
            --mBlockDepth;
        }
    }

    std::string_view mSource;
    std::size_t mPosition = 0;
    std::string mOutput;
    std::vector<PendingForIn> mPending;
    int mBracketDepth = 0;
    int mBlockDepth = 0;
    bool mbAfterFor = false;
};

// The name of a chunk as the interpreter shows it in its messages on precompiled chunks.
const char* ShownChunkName(const char* chunkName) {
    if (chunkName[0] == '@' || chunkName[0] == '=') return chunkName + 1;
    return chunkName[0] == LUA_SIGNATURE[0] ? "binary string" : chunkName;
}

}  // namespace

std::string Translate(std::string_view source) {
    return Translator(source).Run();
}

bool IsPrecompiled(std::string_view chunk) {
    return chunk.starts_with(LUA_SIGNATURE);
}

int Load(lua_State* state, std::string_view chunk, const char* chunkName) {
    if (IsPrecompiled(chunk)) {
        lua_pushfstring(state, "%s: precompiled chunks are not loaded", ShownChunkName(chunkName));
        return LUA_ERRSYNTAX;
    }
    const std::string source = Translate(chunk);
    return luaL_loadbuffer(state, source.data(), source.size(), chunkName);
}

}  // namespace kestrune::ScriptDialect
