// Numbers in text with a decimal point, whatever locale a game's script has given the process.

#pragma once

#include <locale.h>

namespace kestrune::platform {

// While one lives, the calling thread reads and writes numbers as the "C" locale does.
class ClassicNumbers {
public:
    ClassicNumbers();
    ~ClassicNumbers();
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    locale_t mPrevious;
};

}  // namespace kestrune::platform
