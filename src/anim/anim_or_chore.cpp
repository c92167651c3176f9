#include "anim/anim_or_chore.h"

#include "anim/animation.h"
#include "core/console.h"
#include "resource/handle_types.h"

namespace kestrune {

AnimOrChore& AnimOrChore::operator=(const AnimOrChore& other) {
    if (this == &other) return *this;
    ReleaseLocks();
    mhAnim = other.mhAnim;
    mhChore = other.mhChore;
    return *this;
}

void AnimOrChore::ReleaseLocks() {
    if (!std::exchange(mbHoldsLocks, false)) return;
    mhAnim.ModifyLockCount(-1);
    mhChore.ModifyLockCount(-1);
}

void AnimOrChore::Lock() {
    if (std::exchange(mbHoldsLocks, true)) return;
    mhAnim.ModifyLockCount(+1);
    mhChore.ModifyLockCount(+1);
}

void AnimOrChore::Clear() {
    ReleaseLocks();
    mhAnim.Clear();
    mhChore.Clear();
}

void AnimOrChore::SetAnimation(const Handle<Animation>& animation) {
    Clear();
    mhAnim = animation;
}

void AnimOrChore::SetChore(const Handle<Chore>& chore) {
    Clear();
    mhChore = chore;
}

void AnimOrChore::SetByName(const String& name) {
    Clear();
    const std::size_t dot = name.rfind('.');
    const std::string_view extension =
        dot == String::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
    const MetaClassDescription* chore = FindType<Chore>();
    const MetaClassDescription* animation = FindType<Animation>();
    if (chore && extension == chore->GetExtension()) {
        mhChore.SetObject(name, chore);
    } else if (animation && extension == animation->GetExtension()) {
        mhAnim.SetObject(name, animation);
    }
}

ObjectRef AnimOrChore::GetObjectRef() const {
    if (mhAnim.IsAvailable()) return mhAnim.GetObjectRef();
    if (mhChore.IsAvailable()) return mhChore.GetObjectRef();
    return {};
}

const MetaClassDescription* AnimOrChore::GetObjectDescription() const {
    return mhAnim.IsAvailable() ? FindType<Animation>() : FindType<Chore>();
}

bool AnimOrChore::Load() const {
    return mhAnim.GetObject() || mhChore.GetObjectRef().mpObject;
}

float AnimOrChore::GetLength() const {
    float length = 0.0f;
    if (const Animation* animation = mhAnim.GetObject()) return animation->mLength;
    // The chore layer answers for its own.
    const ObjectRef chore = mhChore.GetObjectRef();
    if (chore.mpObject && !Succeeded(Meta::GetLength(chore, length))) length = 0.0f;
    return length;
}

const String& AnimOrChore::GetName() const {
    return !mhAnim.GetObjectName().empty() ? mhAnim.GetObjectName() : mhChore.GetObjectName();
}

namespace {

MetaResult ConvertToAnimOrChore(AnimOrChore& value, ValueRef source) {
    if (const auto* animation = source.As<Handle<Animation>>();
        animation && source.mpType == FindType<Handle<Animation>>()) {
        value.SetAnimation(*animation);
    } else if (const auto* chore = source.As<Handle<Chore>>();
               chore && source.mpType == FindType<Handle<Chore>>()) {
        value.SetChore(*chore);
    } else {
        return Meta::ConvertFrom.Default(value, source);
    }
    return MetaResult::eDone;
}

// Reports the resource that failed to load its dependants.
template <class T>
MetaResult LoadDependantsOf(const Handle<T>& handle) {
    const MetaResult result = Meta::LoadDependantResources(handle);
    String name;
    if (result == MetaResult::eFailed && Succeeded(Meta::GetObjectName(handle, name))) {
        Log("\"{}\": Failed to load all dependant resources.\n", name);
    }
    return result;
}

}  // namespace

void Describe(TypeBuilder<AnimOrChore>& type) {
    type.AddFlags(ClassFlag::kValue)
        .Member("mhAnim", &AnimOrChore::mhAnim)
        .Member("mhChore", &AnimOrChore::mhChore);
    type.On(Meta::ConvertFrom, ConvertToAnimOrChore)
        .On(Meta::ToString, [](const AnimOrChore& value, String& text) { text = value.GetName(); })
        .On(Meta::FromString, &AnimOrChore::SetByName)
        .On(Meta::Equivalence, Meta::CompareWithOperator<AnimOrChore>);
    type.On(Meta::LoadDependantResources, [](const AnimOrChore& value) {
        if (!value.mhAnim.GetObjectName().empty()) return LoadDependantsOf(value.mhAnim);
        if (!value.mhChore.GetObjectName().empty()) return LoadDependantsOf(value.mhChore);
        return MetaResult::eDone;
    });
}

}  // namespace kestrune
