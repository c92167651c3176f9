// How the time of some work grows with its size, for tests that hold work to a cost that grows as its size
// does rather than as the square of it.

#pragma once

#include <algorithm>
#include <chrono>

namespace kestrune {

// The seconds that the call takes.
template <class Call>
double SecondsOf(Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How many times as long work of the larger size takes as work of the smaller one: `seconds(size)` does the
// work of a size and answers the seconds of the part that is measured. The least of five runs of each size,
// taken in turns, against the noise of a shared machine.
template <class Seconds>
double GrowthOfSeconds(int few, int many, Seconds&& seconds) {
    double least[2] = {1e9, 1e9};
    for (int run = 0; run < 5; ++run) {
        least[0] = std::min(least[0], seconds(few));
        least[1] = std::min(least[1], seconds(many));
    }
    return least[1] / least[0];
}

}  // namespace kestrune
