#include "core/weak_ptr.h"

#include <limits>

namespace kestrune {

std::uint32_t WeakPointerSlotTable::Take(void* object) {
    if (mFreeIndices.empty()) {
        if (mSlots.size() == mCapacity) return 0;
        mFreeIndices.push_back(static_cast<std::uint16_t>(mSlots.size()));
        mSlots.emplace_back();
    }
    const std::uint16_t index = mFreeIndices.back();
    mFreeIndices.pop_back();

    Slot& slot = mSlots[index];
    slot.mpObject = object;
    // Serials start at 1, so that no id of a slot is 0; a slot retires before its serial would wrap.
    ++slot.mSerial;
    return std::uint32_t{slot.mSerial} << kIndexBits | index;
}

void WeakPointerSlotTable::Free(std::uint32_t id) {
    if (!Resolve(id)) return;
    const auto index = static_cast<std::uint16_t>(id & kIndexMask);
    mSlots[index].mpObject = nullptr;
    // A slot whose serial has had every value is not taken again: its next id would be one that an old
    // reference may still hold, which would then find the new object.
    if (mSlots[index].mSerial != std::numeric_limits<std::uint16_t>::max()) mFreeIndices.push_back(index);
}

}  // namespace kestrune
