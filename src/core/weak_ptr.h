// References that notice when their object is gone. The object holds a slot of its class's table; a reference
// is the slot's index with the serial number that the slot had then. For the main thread only.

#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/integers.h"

namespace kestrune {

// An id has the index in its low half and the serial in its high half. Id 0 refers to nothing.
class WeakPointerSlotTable {
public:
    explicit WeakPointerSlotTable(int capacity) : mCapacity(capacity) {}

    // Zero when the table is full. The slot that was freed last is taken first; one whose serial has had
    // all its values is left out, so that an id never stands for a second object.
    [[nodiscard]] std::uint32_t Take(void* object);
    void Free(std::uint32_t id);
    // Whether Take would answer zero.
    [[nodiscard]] bool IsFull() const { return mFreeIndices.empty() && mSlots.size() >= mCapacity; }

    [[nodiscard]] void* Resolve(std::uint32_t id) const {
        const std::size_t index = id & kIndexMask;
        return index < mSlots.size() && mSlots[index].mSerial == id >> kIndexBits ? mSlots[index].mpObject
                                                                                  : nullptr;
    }

private:
    static constexpr int kIndexBits = 16;
    static constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;

    struct Slot {
        void* mpObject = nullptr;
        std::uint16_t mSerial = 0;
    };

    std::size_t mCapacity;
    std::vector<Slot> mSlots;
    std::vector<std::uint16_t> mFreeIndices;
};

// The base of a class T of which up to N objects (at most 65,536) can be referred to weakly.
template <class T, int N = 4096>
class WeakPointerID {
public:
    [[nodiscard]] std::uint32_t GetWeakPointerID() const { return mID; }

    [[nodiscard]] static WeakPointerSlotTable& GetSlotTable() {
        // Never destroyed: objects may outlive every static.
        static auto& table = *new WeakPointerSlotTable(N);
        return table;
    }

protected:
    WeakPointerID() : mID(GetSlotTable().Take(this)) {}
    WeakPointerID(const WeakPointerID&) : WeakPointerID() {}
    WeakPointerID& operator=(const WeakPointerID&) { return *this; }
    ~WeakPointerID() { ReleaseWeakPointers(); }

    // For a destructor that runs foreign code, which must not find the half-destroyed object.
    void ReleaseWeakPointers() { GetSlotTable().Free(std::exchange(mID, 0)); }

private:
    std::uint32_t mID;
};

template <class T, int N = 4096>
struct WeakPtr {
    WeakPtr() = default;
    WeakPtr(const T* object) : mWeakPointerID(object ? object->WeakPointerID<T, N>::GetWeakPointerID() : 0) {}

    [[nodiscard]] T* Get() const {
        using Base = WeakPointerID<T, N>;
        return static_cast<T*>(static_cast<Base*>(Base::GetSlotTable().Resolve(mWeakPointerID)));
    }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }

    ULong mWeakPointerID;
};

}  // namespace kestrune
