#include "core/weak_ptr.h"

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
    // Serial 0 would give slot 0 the id that means nothing.
    if (++slot.mSerial == 0) slot.mSerial = 1;
    return std::uint32_t{slot.mSerial} << kIndexBits | index;
}

void WeakPointerSlotTable::Free(std::uint32_t id) {
    if (!Resolve(id)) return;
    const auto index = static_cast<std::uint16_t>(id & kIndexMask);
    mSlots[index].mpObject = nullptr;
    mFreeIndices.push_back(index);
}

}  // namespace kestrune
