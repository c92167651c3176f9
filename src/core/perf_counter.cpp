#include "core/perf_counter.h"

namespace kestrune {
namespace {

constinit LinkedList<PerfCounter> gCounters;

}  // namespace

PerfCounter::PerfCounter() : mName("top") {
    gCounters.PushFront(this);
}

PerfCounter::PerfCounter(std::string_view name) : mName(name) {
    gCounters.PushBack(this);
}

PerfCounter& PerfCounter::GetRootCounter() {
    static PerfCounter root;
    return root;
}

const LinkedList<PerfCounter>& PerfCounter::GetCounters() {
    (void)GetRootCounter();
    return gCounters;
}

}  // namespace kestrune
