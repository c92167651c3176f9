#include "core/memory/pool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/memory/poison.h"

namespace kestrune {

GPoolBase::GPoolBase(std::size_t unitSize, int initialUnitCount, int growUnitCount)
    : mUnitSize((unitSize + sizeof(FreeUnit) - 1) / sizeof(FreeUnit) * sizeof(FreeUnit)),
      mInitialUnitCount(initialUnitCount),
      mGrowUnitCount(growUnitCount) {
    AddBlock(initialUnitCount);
}

GPoolBase::~GPoolBase() {
    for (const Block& block : mBlocks) UnpoisonMemory(block.mpUnits.get(), block.mSize);
}

void* GPoolBase::Alloc(bool zeroFill) {
    if (!mpFirstFree) AddBlock(mGrowUnitCount);
    void* unit = mpFirstFree;
    mpFirstFree = mpFirstFree->mpNext;
    ++mUsedUnitCount;

    UnpoisonMemory(unit, mUnitSize);
    if (zeroFill) std::memset(unit, 0, mUnitSize);
    return unit;
}

bool GPoolBase::Free(void* unit) {
    if (!Owns(unit)) return false;
    mpFirstFree = ::new (unit) FreeUnit{mpFirstFree};
    --mUsedUnitCount;
    PoisonMemory(unit, mUnitSize);
    return true;
}

std::size_t GPoolBase::GetTotalBytes() const {
    std::size_t total = 0;
    for (const Block& block : mBlocks) total += block.mSize;
    return total;
}

void GPoolBase::AddBlock(int unitCount) {
    const std::size_t size = unitCount * mUnitSize;
    mBlocks.push_back({std::make_unique_for_overwrite<std::byte[]>(size), size});
    std::byte* units = mBlocks.back().mpUnits.get();

    // Backwards, so that units are handed out in address order.
    for (int i = unitCount - 1; i >= 0; --i)
        mpFirstFree = ::new (units + i * mUnitSize) FreeUnit{mpFirstFree};
    PoisonMemory(units, size);
}

bool GPoolBase::Owns(const void* unit) const {
    return std::ranges::any_of(mBlocks, [&](const Block& block) {
        const auto start = reinterpret_cast<std::uintptr_t>(block.mpUnits.get());
        return reinterpret_cast<std::uintptr_t>(unit) - start < block.mSize;
    });
}

}  // namespace kestrune
