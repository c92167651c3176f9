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
    mCallbacks.PushBack(callback.release());
}

bool CallbackList::Remove(const FunctionBase& probe) {
    const auto found = std::ranges::find_if(
        mCallbacks, [&](const FunctionBase& callback) { return callback.IsSameCallback(probe); });
    if (found == mCallbacks.end()) return false;
    Delete(*found);
    return true;
}

void CallbackList::RemoveAllOf(const void* object) {
    mCallbacks.ForEach([&](FunctionBase& callback) {
        if (callback.GetObject() == object) Delete(callback);
    });
}

void CallbackList::Clear() {
    mCallbacks.ForEach([&](FunctionBase& callback) { Delete(callback); });
}

void CallbackList::Call(ValueRef value) {
    ForEach([&](FunctionBase& callback) { callback.Call(value); });
}

void CallbackList::Delete(FunctionBase& callback) {
    mCallbacks.Remove(&callback);
    callback.mbRemoved = true;
    if (callback.mRunningCount == 0) delete &callback;
}

CallbackList::Running::~Running() {
    if (--mCallback.mRunningCount == 0 && mCallback.mbRemoved) delete &mCallback;
}

}  // namespace kestrune
