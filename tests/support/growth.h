// How the time of some work grows with its size, for tests that hold work to a cost that grows as its size
// does rather than as the square of it.

#pragma once

#include <algorithm>
#include <ctime>

namespace kestrune {

// The seconds of processor time that the call takes on this thread: what other programs of a busy machine
// take of the processor in the meantime does not count.
template <class Call>
double SecondsOf(Call&& call) {
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) + 1e-9 * double(time.tv_nsec);
    };
    const double start = now();
    call();
    return now() - start;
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
