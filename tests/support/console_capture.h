#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/console.h"

namespace kestrune {

// Collects the console's lines, of every level, for as long as it lives. At a million lines it lets the older
// half go, so that a capture that lives through a whole fuzzing run does not grow without end.
class ConsoleCapture : public ConsoleListener {
public:
    ConsoleCapture() { GetConsole().AddListener(*this); }
    ~ConsoleCapture() override { GetConsole().RemoveListener(*this); }

    [[nodiscard]] const std::vector<ConsoleLine>& GetLines() const { return mLines; }

    // All lines so far, each with its newline.
    [[nodiscard]] std::string GetText() const {
        std::string text;
        for (const ConsoleLine& line : mLines) text += line.mText + '\n';
        return text;
    }

    void Clear() { mLines.clear(); }

private:
    static constexpr std::size_t kMaxLines = 1'000'000;

    void OnLine(const ConsoleLine& line) override {
        if (mLines.size() == kMaxLines) mLines.erase(mLines.begin(), mLines.begin() + kMaxLines / 2);
        mLines.push_back(line);
    }

    std::vector<ConsoleLine> mLines;
};

}  // namespace kestrune
