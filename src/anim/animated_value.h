// An animated value: a named object that, asked for a time, produces a current value of one reflected type
// and a weight, its contribution. Keyframed values, mixers, packed key tracks and single values are the
// kinds. A value is owned by whoever made it and deleted through its virtual destructor; whoever only points
// at one from elsewhere holds an AnimatedValueRef, which empties when the value goes.

#pragma once

#include <cstdint>

#include "core/linked_list.h"
#include "core/symbol.h"
#include "meta/class_description.h"
#include "meta/containers/array.h"
#include "meta/type_names.h"
#include "resource/handle.h"

namespace kestrune {

class AnimationValueInterfaceBase;
class PlaybackController;
class TransitionRemapper;

namespace detail {
inline constinit std::uint64_t gMixerEntryChanges = 0;
}  // namespace detail

// A count of the changes after which whoever remembers what a mixer's entries hold must look at them again:
// an entry added to, removed from or moved in any mixer, and the end of any value that something points at.
[[nodiscard]] inline std::uint64_t GetMixerEntryChanges() {
    return detail::gMixerEntryChanges;
}

// A pointer to an animated value that becomes null when the value is destroyed.
class AnimatedValueRef : public ListNode<AnimatedValueRef> {
public:
    AnimatedValueRef() = default;
    explicit AnimatedValueRef(AnimationValueInterfaceBase* value) { Set(value); }
    AnimatedValueRef(const AnimatedValueRef& other) : AnimatedValueRef(other.mpValue) {}
    AnimatedValueRef& operator=(const AnimatedValueRef& other) {
        Set(other.mpValue);
        return *this;
    }
    ~AnimatedValueRef() { Set(nullptr); }

    void Set(AnimationValueInterfaceBase* value);
    [[nodiscard]] AnimationValueInterfaceBase* Get() const { return mpValue; }

private:
    friend class AnimationValueInterfaceBase;

    AnimationValueInterfaceBase* mpValue = nullptr;
};

class AnimationValueInterfaceBase {
public:
    // Bits of mFlags below the kind.
    enum : std::uint32_t {
        kDisabled = 0x1,  // Mixers leave the value out.
        kPropertyValue = 0x20,
        kHomogenized = 0x200,
        kPlainPositions = 0x400,
        kHomogenizedPositions = 0x800,
        kStyleIdle = 0x1000,
        kWritePending = 0x2000,
    };

    // The kind, in the top byte of mFlags: what the value animates.
    enum Kind : int {
        kNoKind = 0,
        kBone = 3,
        kNode = 4,  // "absoluteNode" and "relativeNode"
        kProperty = 5,
        kMesh = 0x10,  // To 0x1F, with the texture tracks from 0x11.
        kTextureMoveU = 0x11,
        kTextureMoveV = 0x12,
        kTextureScaleU = 0x13,
        kTextureScaleV = 0x14,
        kTextureRotate = 0x15,
        kTextureOverride = 0x16,
        kTextureVisible = 0x17,
    };

    // Values without keys answer these times, so that they neither lengthen nor start a span.
    static constexpr float kNoMinTime = 10000.0f;
    static constexpr float kNoMaxTime = 0.0f;

    AnimationValueInterfaceBase() = default;
    // A copy is watched by nobody.
    AnimationValueInterfaceBase(const AnimationValueInterfaceBase& other)
        : mName(other.mName), mFlags(other.mFlags) {}
    AnimationValueInterfaceBase& operator=(const AnimationValueInterfaceBase&) = delete;
    virtual ~AnimationValueInterfaceBase();

    [[nodiscard]] int GetKind() const { return static_cast<int>(static_cast<std::uint32_t>(mFlags) >> 24); }
    void SetKind(int kind) {
        mFlags = static_cast<int>((static_cast<std::uint32_t>(mFlags) & 0xFFFFFFu) | kind << 24);
    }
    [[nodiscard]] bool HasFlags(std::uint32_t mask) const {
        return (static_cast<std::uint32_t>(mFlags) & mask) != 0;
    }
    void AddFlags(std::uint32_t mask) {
        mFlags = static_cast<int>(static_cast<std::uint32_t>(mFlags) | mask);
    }
    void RemoveFlags(std::uint32_t mask) {
        mFlags = static_cast<int>(static_cast<std::uint32_t>(mFlags) & ~mask);
    }

    // The complete object with its own class.
    [[nodiscard]] ObjectRef GetObjectRef();

    // The base's bodies ignore their arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

    // What a consumer asks, in this order: ComputeValue at the controller's time, GetContribution, then the
    // value through GetValuePtr, of the type that GetValueClassDescription answers.
    [[nodiscard]] virtual const MetaClassDescription* GetValueClassDescription() const = 0;
    [[nodiscard]] virtual void* GetValuePtr() {
        return nullptr;
    }
    virtual void ComputeValue(float time) {}
    // The argument, the controller's contribution, is ignored by every kind.
    [[nodiscard]] virtual float GetContribution(float controllerContribution) const {
        return 0.0f;
    }

    // Adds a key. The value must be of the value type; one of another type adds nothing.
    virtual void SetValue(const void* value, const MetaClassDescription* type, float time, int tangentMode) {}
    [[nodiscard]] virtual float GetMinTime() const {
        return kNoMinTime;
    }
    [[nodiscard]] virtual float GetMaxTime() const {
        return kNoMaxTime;
    }
    virtual void OffsetKeyTimes(float delta) {}

    // Mixers. The value must be of the mixer's type; one of another type is refused.
    virtual void AddValue(PlaybackController& controller, AnimationValueInterfaceBase* value,
                          float contributionScale, TransitionRemapper* remapper) {}
    virtual void RemoveValue(const PlaybackController& controller) {}

    // Key editing, by time. Times are tested with a tolerance of 1e-5 s when selecting and limiting, 1e-6 s
    // when removing, shifting, scaling and retiming. A value delta counts only when its type is the value
    // type.
    virtual void SelectKeys(float from, float to, bool selected) {}
    // Limits a proposed move of the selected keys; `ranges` holds pairs of times that no key may cross.
    virtual void ClampSelectedKeyMove(float& timeDelta, const DCArray<float>& ranges, void* valueDelta,
                                      const MetaClassDescription* valueType, bool keysMayPassKeys) {}
    virtual void MoveSelectedKeys(float timeDelta, const void* valueDelta,
                                  const MetaClassDescription* valueType) {}
    virtual void RemoveKeys(float from, float to) {}
    virtual void ShiftKeysInRange(float from, float to, float delta) {}
    // Has no behaviour in any kind.
    virtual void EditKeys(float& timeDelta, const DCArray<float>& ranges, void* valueDelta,
                          const MetaClassDescription* valueType, bool keysMayPassKeys) {}
    virtual void ScaleKeysToEnd(float from, float to, float delta) {}
    virtual void ScaleKeysFromStart(float from, float to, float delta) {}
    virtual void RetimeKeys(float from, float to, float newLength) {}
    // Answers whether either end changed.
    virtual bool SetValueRange(float minimum, float maximum) {
        return false;
    }
    virtual void MoveSelectedKeysIntoRange(float from, float to) {}

    // Each answers the value itself, a new value that the caller puts in its place and owns, or, for
    // GetCompressed of a value without keys, null.
    [[nodiscard]] virtual AnimationValueInterfaceBase* GetCompressed() {
        return this;
    }
    [[nodiscard]] virtual AnimationValueInterfaceBase* GetUncompressed() {
        return this;
    }

    virtual bool Homogenize(const Handle<Skeleton>& skeleton) {
        return false;
    }
    [[nodiscard]] virtual bool HasFewerThanTwoKeys() const {
        return false;
    }
    [[nodiscard]] virtual bool IsEmpty() const {
        return false;
    }

#pragma GCC diagnostic pop

    Symbol mName;
    // The kind in the top byte, flag bits below.
    int mFlags = 0;

private:
    friend class AnimatedValueRef;

    LinkedList<AnimatedValueRef> mWatchers;
};

// The typed layer: a current value of T and its weight.
template <class T>
class AnimatedValueInterface : public AnimationValueInterfaceBase {
public:
    using ValueType = T;

    [[nodiscard]] const MetaClassDescription* GetValueClassDescription() const override {
        return FindType<T>();
    }
    [[nodiscard]] void* GetValuePtr() override { return &mValue; }
    [[nodiscard]] float GetContribution(float) const override { return mContribution; }

    float mContribution = 1.0f;
    T mValue{};
};

// A value that is set rather than keyed, for computed positions and rotations that mix like any other value.
template <class T>
class SingleValue final : public AnimatedValueInterface<T> {
public:
    void SetValue(const void* value, const MetaClassDescription* type, float, int) override {
        if (type == FindType<T>() || !type) this->mValue = *static_cast<const T*>(value);
    }
};

KESTRUNE_REFLECT(class, AnimationValueInterfaceBase);
KESTRUNE_TYPE_NAME(class, TransitionRemapper);

template <class T>
String TypeName(TypeTag<AnimatedValueInterface<T>>) {
    return Meta::TemplateName("class AnimatedValueInterface", {Meta::NameOf<T>()});
}

template <class T>
String TypeName(TypeTag<SingleValue<T>>) {
    return Meta::TemplateName("class SingleValue", {Meta::NameOf<T>()});
}

// Defined, and instantiated for every value type, in the animation layer.
template <class T>
void Describe(TypeBuilder<AnimatedValueInterface<T>>& type);
template <class T>
void Describe(TypeBuilder<SingleValue<T>>& type);

inline void AnimatedValueRef::Set(AnimationValueInterfaceBase* value) {
    if (mpValue) mpValue->mWatchers.Remove(this);
    mpValue = value;
    if (value) value->mWatchers.PushBack(this);
}

inline AnimationValueInterfaceBase::~AnimationValueInterfaceBase() {
    if (!mWatchers.IsEmpty()) ++detail::gMixerEntryChanges;
    while (AnimatedValueRef* watcher = mWatchers.PopFront()) watcher->mpValue = nullptr;
}

}  // namespace kestrune
