// The cache's entries by name, whatever its case. The key of an entry is its record's own name, so the table
// stores no names: each slot of a power-of-two array holds a handle and the hash of its name, and the table
// is never more than half full. A look-up folds the case while it hashes and compares, reads the slot its
// hash gives and perhaps a few after it, and compares names only where the hashes agree; it allocates
// nothing. A removal moves the entries that follow back into the gap, so no slot is ever marked as removed.

#pragma once

#include <string_view>
#include <vector>

#include "resource/handle.h"

namespace kestrune {

class HandleTable {
public:
    // Null where there is no entry of that name.
    [[nodiscard]] const HandleBase* Find(std::string_view name) const;
    // Keyed by the record's name, which must not change while it is in the table. Answers the entry of that
    // name and whether it is the one given.
    std::pair<const HandleBase*, bool> Insert(const HandleBase& handle);
    // Whether there was an entry of that name.
    bool Erase(std::string_view name);

    [[nodiscard]] int GetCount() const { return mCount; }
    // In no particular order. The table must not change meanwhile.
    template <class F>
    void ForEach(F&& visit) const {
        for (const Slot& slot : mSlots) {
            if (!slot.mHandle.IsEmpty()) visit(slot.mHandle);
        }
    }

private:
    struct Slot {
        std::size_t mHash = 0;
        HandleBase mHandle;
    };

    // Where the search for a hash starts.
    [[nodiscard]] std::size_t Home(std::size_t hash) const;
    [[nodiscard]] std::size_t FindSlot(std::string_view name, std::size_t hash) const;
    void Grow();

    std::vector<Slot> mSlots;
    int mCount = 0;
    int mShift = 64;
};

}  // namespace kestrune
