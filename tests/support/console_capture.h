#pragma once

#include <string>
#include <vector>

#include "core/console.h"

namespace kestrune {

// Collects the console's lines, of every level, for as long as it lives.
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
    void OnLine(const ConsoleLine& line) override { mLines.push_back(line); }

    std::vector<ConsoleLine> mLines;
};

}  // namespace kestrune
