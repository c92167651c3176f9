// Names an animation or a chore, for settings that take either. Every question asks the animation first. A
// value can hold one lock on each resource that it names, so that it stays loaded while it is in use: Lock
// takes them, and whatever changes the value, or ends it, gives them back. A copy holds no locks.

#pragma once

#include "resource/handle.h"

namespace kestrune {

class AnimOrChore {
public:
    AnimOrChore() = default;
    AnimOrChore(const AnimOrChore& other) : mhAnim(other.mhAnim), mhChore(other.mhChore) {}
    AnimOrChore& operator=(const AnimOrChore& other);
    ~AnimOrChore() { ReleaseLocks(); }

    void Lock();
    void Clear();
    void SetAnimation(const Handle<Animation>& animation);
    void SetChore(const Handle<Chore>& chore);
    // By extension, exactly: ".chore" names a chore, ".anm" an animation; anything else names nothing.
    void SetByName(const String& name);

    [[nodiscard]] bool HoldsLocks() const { return mbHoldsLocks; }
    [[nodiscard]] const Handle<Animation>& GetAnimation() const { return mhAnim; }
    [[nodiscard]] const Handle<Chore>& GetChore() const { return mhChore; }

    // These load on demand, but for a resource that the cache has let go of, which they take as there.
    [[nodiscard]] bool HasObject() const { return mhAnim.IsAvailable() || mhChore.IsAvailable(); }
    // Loads the animation, or the chore when the animation cannot be had, also where the cache has let go of
    // them, and answers whether either is there.
    bool Load() const;
    [[nodiscard]] bool IsEmpty() const { return !HasObject(); }
    [[nodiscard]] ObjectRef GetObjectRef() const;
    // The class of the animation when it can be had, and otherwise that of chores.
    [[nodiscard]] const MetaClassDescription* GetObjectDescription() const;
    // 0 when neither can be had.
    [[nodiscard]] float GetLength() const;

    [[nodiscard]] const String& GetName() const;

    friend bool operator==(const AnimOrChore& a, const AnimOrChore& b) { return a.GetName() == b.GetName(); }

private:
    friend void Describe(TypeBuilder<AnimOrChore>& type);

    void ReleaseLocks();

    Handle<Animation> mhAnim;
    Handle<Chore> mhChore;
    bool mbHoldsLocks = false;
};

KESTRUNE_REFLECT(class, AnimOrChore);

}  // namespace kestrune
