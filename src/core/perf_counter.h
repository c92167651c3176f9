#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "core/linked_list.h"
#include "core/string.h"
#include "core/timer.h"

namespace kestrune {

// Names one stretch of work, and has a record for each counter that runs inside it. The engine declares its
// counters but opens none of them, so the records stay empty unless a developer fills them.
class PerfCounter : public ListNode<PerfCounter> {
public:
    struct ChildCallInfo {
        std::uint64_t mStartTick = Timer::GetTicks();
        int mCallCount = 0;
        float mTime = 0.0f;
    };

    explicit PerfCounter(std::string_view name);

    [[nodiscard]] const String& GetName() const { return mName; }

    // Made on first use.
    [[nodiscard]] ChildCallInfo& GetChildCallInfo(const PerfCounter& child) { return mChildren[child.mName]; }

    // The root, named "top".
    [[nodiscard]] static PerfCounter& GetRootCounter();

    // In order of construction, starting with the root.
    [[nodiscard]] static const LinkedList<PerfCounter>& GetCounters();

private:
    PerfCounter();

    String mName;
    std::map<String, ChildCallInfo> mChildren;
};

}  // namespace kestrune
