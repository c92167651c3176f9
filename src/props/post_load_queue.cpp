#include "props/post_load_queue.h"

namespace kestrune {

// Never destroyed: sets may outlive every static.
PropertySetPostLoadQueue& PropertySetPostLoadQueue::Get() {
    static auto& queue = *new PropertySetPostLoadQueue;
    return queue;
}

void PropertySetPostLoadQueue::OnSerialized(PropertySet& set) {
    if (mDepth == 0) {
        set.RegisterWithParents();
    } else if (!mQueue.Contains(&set)) {
        set.mPropertyFlags.Set(PropertySet::kAwaitsPostLoad);
        mQueue.PushBack(&set);
    }
}

void PropertySetPostLoadQueue::OnCached(PropertySet& set, HandleObjectInfo& record) {
    set.SetHandleObjectInfo(record);
    if (mQueue.Contains(&set) && !set.mPropertyFlags.Has(PropertySet::kHoldsPostLoadLock)) {
        set.mPropertyFlags.Set(PropertySet::kHoldsPostLoadLock);
        set.GetHandle().ModifyLockCount(+1);
    }

    if (mWaitingForParents.IsEmpty()) return;
    const Batch batch;
    while (PropertySet* waiting = mWaitingForParents.PopFront()) OnSerialized(*waiting);
}

void PropertySetPostLoadQueue::WaitForParent(PropertySet& set) {
    if (!mQueue.Contains(&set)) mWaitingForParents.PushBack(&set);
}

// Registering loads the parents, which join the queue behind their children. Each of those loads wakes the
// sets that wait for a parent, but a file is loaded only once, so this ends.
void PropertySetPostLoadQueue::EndBatch() {
    while (PropertySet* set = mDepth == 1 ? mQueue.PopFront() : nullptr) {
        set->RegisterWithParents();
        if (set->mPropertyFlags.Has(PropertySet::kHoldsPostLoadLock)) set->GetHandle().ModifyLockCount(-1);
        set->mPropertyFlags.Clear(PropertySet::kAwaitsPostLoad | PropertySet::kHoldsPostLoadLock);
    }
    --mDepth;
}

}  // namespace kestrune
