#include "meta/callback.h"

#include <algorithm>

#include "meta/operations.h"

namespace kestrune {

CallbackArgument::CallbackArgument(ValueRef value, const MetaClassDescription* wanted) {
    if (!wanted || !value.mpObject) return;
    mpValue = value.mpType->HasSameRepresentation(*wanted) ? const_cast<void*>(value.mpObject)
                                                           : value.mpType->CastToBase(value.mpObject, wanted);
    if (mpValue) return;

    mpConverted = wanted->New();
    if (mpConverted && Meta::ConvertFrom(ObjectRef{mpConverted.get(), wanted}, value) == MetaResult::eDone) {
        mpValue = mpConverted.get();
    }
}

void CallbackList::Add(CallbackPtr callback) {
    callback->mSerial = ++sLastSerial;
    callback->mpFiledObject = callback->GetObject();
    if (callback->mpFiledObject) mByObject.emplace(callback->mpFiledObject, callback.get());
    mCallbacks.PushBack(callback.release());
}

// A callback that is the same as a probe with an object has that object, so only those filed under it are
// looked at; the oldest of them is the first in the list.
bool CallbackList::Remove(const FunctionBase& probe) {
    FunctionBase* first = nullptr;
    if (const void* object = probe.GetObject()) {
        const auto [begin, end] = mByObject.equal_range(object);
        for (auto entry = begin; entry != end; ++entry) {
            FunctionBase& callback = *entry->second;
            if ((!first || callback.mSerial < first->mSerial) && callback.IsSameCallback(probe))
                first = &callback;
        }
    } else {
        const auto found = std::ranges::find_if(
            mCallbacks, [&](const FunctionBase& callback) { return callback.IsSameCallback(probe); });
        if (found != mCallbacks.end()) first = &*found;
    }
    if (!first) return false;
    Delete(*first);
    return true;
}

void CallbackList::RemoveAllOf(const void* object) {
    if (!object) {
        mCallbacks.ForEach([&](FunctionBase& callback) {
            if (!callback.GetObject()) Delete(callback);
        });
        return;
    }
    // One at a time, in the order added: deleting one may remove others.
    for (;;) {
        const auto [begin, end] = mByObject.equal_range(object);
        if (begin == end) return;
        Delete(*std::ranges::min_element(begin, end, {}, [](const auto& entry) {
                    return entry.second->mSerial;
                })->second);
    }
}

void CallbackList::Clear() {
    mCallbacks.ForEach([&](FunctionBase& callback) { Delete(callback); });
}

void CallbackList::Call(ValueRef value) {
    ForEach([&](FunctionBase& callback) { callback.Call(value); });
}

void CallbackList::Delete(FunctionBase& callback) {
    mCallbacks.Remove(&callback);
    if (callback.mpFiledObject) {
        const auto [begin, end] = mByObject.equal_range(callback.mpFiledObject);
        mByObject.erase(
            std::find_if(begin, end, [&](const auto& entry) { return entry.second == &callback; }));
    }
    callback.mbRemoved = true;
    if (callback.mRunningCount == 0) delete &callback;
}

CallbackList::Running::~Running() {
    if (--mCallback.mRunningCount == 0 && mCallback.mbRemoved) delete &mCallback;
}

}  // namespace kestrune
