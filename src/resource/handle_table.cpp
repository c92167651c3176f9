#include "resource/handle_table.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace kestrune {

std::size_t HandleTable::Home(std::size_t hash) const {
    // The multiply spreads the hash's bits into the top ones, which pick the slot.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> mShift);
}

// The slot of that name, or the empty slot where it would go. There is always an empty one.
std::size_t HandleTable::FindSlot(std::string_view name, std::size_t hash) const {
    const std::size_t mask = mSlots.size() - 1;
    for (std::size_t i = Home(hash);; i = (i + 1) & mask) {
        const Slot& slot = mSlots[i];
        if (slot.mHandle.IsEmpty() ||
            (slot.mHash == hash && IsEqualNoCase(slot.mHandle.GetObjectName(), name)))
            return i;
    }
}

const HandleBase* HandleTable::Find(std::string_view name) const {
    if (mSlots.empty()) return nullptr;
    const Slot& slot = mSlots[FindSlot(name, NoCaseHash{}(name))];
    return slot.mHandle.IsEmpty() ? nullptr : &slot.mHandle;
}

std::pair<const HandleBase*, bool> HandleTable::Insert(const HandleBase& handle) {
    if (2 * (mCount + 1) > static_cast<int>(mSlots.size())) Grow();
    const std::string_view name = handle.GetObjectName();
    const std::size_t hash = NoCaseHash{}(name);
    Slot& slot = mSlots[FindSlot(name, hash)];
    if (!slot.mHandle.IsEmpty()) return {&slot.mHandle, false};
    slot.mHash = hash;
    slot.mHandle = handle;
    ++mCount;
    return {&slot.mHandle, true};
}

bool HandleTable::Erase(std::string_view name) {
    if (mSlots.empty()) return false;
    std::size_t gap = FindSlot(name, NoCaseHash{}(name));
    if (mSlots[gap].mHandle.IsEmpty()) return false;
    mSlots[gap].mHandle.Clear();
    --mCount;

    // An entry after the gap moves into it unless its search starts after the gap, where it would no longer
    // be found from; the run of entries ends at the first empty slot.
    const std::size_t mask = mSlots.size() - 1;
    for (std::size_t i = (gap + 1) & mask; !mSlots[i].mHandle.IsEmpty(); i = (i + 1) & mask) {
        const std::size_t home = Home(mSlots[i].mHash);
        const bool staysReachable = gap <= i ? gap < home && home <= i : gap < home || home <= i;
        if (staysReachable) continue;
        mSlots[gap] = mSlots[i];
        mSlots[i].mHandle.Clear();
        gap = i;
    }
    return true;
}

void HandleTable::Grow() {
    std::vector<Slot> old =
        std::exchange(mSlots, std::vector<Slot>(std::max<std::size_t>(16, 2 * mSlots.size())));
    mShift = 64 - std::countr_zero(mSlots.size());
    const std::size_t mask = mSlots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.mHandle.IsEmpty()) continue;
        std::size_t i = Home(slot.mHash);
        while (!mSlots[i].mHandle.IsEmpty()) i = (i + 1) & mask;
        mSlots[i] = slot;
    }
}

}  // namespace kestrune
