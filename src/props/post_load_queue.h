// A set that is read in the middle of another load does not load its parents there and then. It waits, and
// becomes their child when the outermost batch ends.

#pragma once

#include "props/property_set.h"

namespace kestrune {

class PropertySetPostLoadQueue {
public:
    // Whatever reads many sets from one stream, as a scene does, does so during the life of one of these.
    class Batch {
    public:
        Batch() { ++Get().mDepth; }
        ~Batch() { Get().EndBatch(); }
        Batch(const Batch&) = delete;
    };

    [[nodiscard]] static PropertySetPostLoadQueue& Get();

    // Registers the set with its parents: now, or when the batch ends.
    void OnSerialized(PropertySet& set);
    void OnCached(PropertySet& set, HandleObjectInfo& record);

    // For a set that names a parent which is still being loaded. It tries again when a set has been cached.
    void WaitForParent(PropertySet& set);

private:
    void EndBatch();

    int mDepth = 0;
    LinkedList<PropertySet, 1> mQueue;
    LinkedList<PropertySet, 1> mWaitingForParents;
};

KESTRUNE_REFLECT_OPAQUE(struct, PropertySetPostLoadQueue);

}  // namespace kestrune
