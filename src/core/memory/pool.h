// Pools of equal units, for objects that come and go by the thousand. A pool only grows, and takes no lock.

#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kestrune {

class GPoolBase {
public:
    GPoolBase(std::size_t unitSize, int initialUnitCount, int growUnitCount);
    ~GPoolBase();

    // The unit that was freed last is the first to be handed out again.
    [[nodiscard]] void* Alloc(bool zeroFill = false);

    // False, and nothing changes, when the unit is not from this pool.
    bool Free(void* unit);

    [[nodiscard]] int GetInitialUnitCount() const { return mInitialUnitCount; }
    [[nodiscard]] int GetGrowUnitCount() const { return mGrowUnitCount; }
    [[nodiscard]] int GetBlockCount() const { return static_cast<int>(mBlocks.size()); }
    [[nodiscard]] std::size_t GetTotalBytes() const;
    [[nodiscard]] std::size_t GetUsedBytes() const { return mUsedUnitCount * mUnitSize; }

private:
    struct FreeUnit {
        FreeUnit* mpNext;
    };

    struct Block {
        std::unique_ptr<std::byte[]> mpUnits;
        std::size_t mSize;
    };

    void AddBlock(int unitCount);
    [[nodiscard]] bool Owns(const void* unit) const;

    std::size_t mUnitSize;
    int mInitialUnitCount;
    int mGrowUnitCount;
    std::vector<Block> mBlocks;
    FreeUnit* mpFirstFree = nullptr;
    std::size_t mUsedUnitCount = 0;
};

// Starts with room for N objects and grows by M.
template <class T, int N, int M>
class GPool : public GPoolBase {
public:
    GPool() : GPoolBase(sizeof(T), N, M) { static_assert(alignof(T) <= alignof(std::max_align_t)); }

    template <class... Args>
    [[nodiscard]] T* New(Args&&... args) {
        return ::new (Alloc()) T(std::forward<Args>(args)...);
    }

    void Delete(T* object) {
        if (!object) return;
        object->~T();
        Free(object);
    }
};

}  // namespace kestrune
