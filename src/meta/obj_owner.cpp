#include "meta/obj_owner.h"

#include <algorithm>

namespace kestrune {

void ObjOwner::DeleteObjects() {
    while (!mEntries.empty()) Delete(mEntries.end() - 1);
}

ObjOwner::Position ObjOwner::Find(const void* kind, Symbol name) const {
    return std::ranges::find_if(
        mEntries, [&](const Entry& entry) { return entry.mpKind == kind && entry.mName == name; });
}

void ObjOwner::Delete(Position position) {
    if (position == mEntries.end()) return;
    const Entry doomed = std::move(mEntries[position - mEntries.begin()]);
    mEntries.erase(position);
}

}  // namespace kestrune
