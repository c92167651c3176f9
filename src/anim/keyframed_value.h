// A value given by keys: each a time, a value and a tangent mode, kept in ascending order of time. One
// template serves the 34 value types of ValueTraits; its bodies are in "anim/keyframed_value_impl.h" and are
// instantiated once, in the animation layer.
//
//     KeyframedValue<float> fade;
//     fade.SetValue(0.0f, 0.0f);
//     fade.SetValue(1.0f, 10.0f);
//     fade.ComputeValue(0.25f);  // fade.mValue is 2.5

#pragma once

#include <span>
#include <type_traits>

#include "anim/anim_or_chore.h"
#include "anim/animated_value.h"
#include "anim/phoneme_key.h"
#include "core/math/color.h"
#include "core/math/quaternion.h"
#include "meta/enum.h"
#include "meta/type_names.h"

namespace kestrune {

enum TangentMode : int {
    eTangentUnknown = 0,  // Settled by UpdateSamples.
    eTangentStepped = 1,
    eTangentKnot = 2,
    eTangentSmooth = 3,
    eTangentFlat = 4,
};

// What every key has besides its value.
struct KeyframedSampleHeader {
    float mTime = 0.0f;
    // 1 over the gap to the next key; 0 for a gap of 0.0001 s or less, 1 on the last key. Never stored.
    float mRecipTimeToNextSample = 1.0f;
    // Settles a key whose mode is still unknown.
    bool mbInterpolateToNextKey = true;
    int mTangentMode = eTangentUnknown;
    bool mbSelected = false;
};

// The editing view of a keyframed value of any type.
class KeyframedValueInterface {
public:
    // Keys closer than this have no gap.
    static constexpr float kMinGap = 0.0001f;

    virtual ~KeyframedValueInterface() = default;

    [[nodiscard]] virtual int GetNumSamples() const = 0;
    // The index is checked by the caller.
    [[nodiscard]] virtual KeyframedSampleHeader& GetSample(int index) = 0;
    [[nodiscard]] virtual void* GetSampleValuePtr(int index) = 0;
    [[nodiscard]] virtual const MetaClassDescription* GetSampleClassDescription() const = 0;
    [[nodiscard]] virtual const MetaClassDescription* GetValueClassDescription() const = 0;
    [[nodiscard]] virtual AnimationValueInterfaceBase& GetAnimatedValue() = 0;
    // Counts one change, then one more in UpdateSamples when keys remain.
    virtual void RemoveSample(int index) = 0;
    // Derives the reciprocals and settles the tangent modes; counts one change when there are keys.
    virtual void UpdateSamples() = 0;

    // Each setter counts one change.
    [[nodiscard]] float GetSampleTime(int index) { return GetSample(index).mTime; }
    void SetSampleTime(int index, float time);
    [[nodiscard]] int GetSampleTangentMode(int index) { return GetSample(index).mTangentMode; }
    void SetSampleTangentMode(int index, int mode);
    [[nodiscard]] bool IsSampleSelected(int index) { return GetSample(index).mbSelected; }
    void SetSampleSelected(int index, bool selected);

    // A counter of changes to the keys and their selection.
    int mTransaction = 0;
};

// One key.
template <class T>
struct KeyframedSample : KeyframedSampleHeader {
    T mValue{};
};

template <class T>
class KeyframedValue final : public KeyframedValueInterface, public AnimatedValueInterface<T> {
public:
    using Sample = KeyframedSample<T>;

    // Keys within this much of a new one are reported.
    static constexpr float kCoincidence = 0.0002f;
    // The times of a value without keys.
    static constexpr float kEmptyMinTime = 1000000.0f;

    KeyframedValue() = default;
    KeyframedValue(const KeyframedValue&) = default;
    KeyframedValue& operator=(const KeyframedValue&) = delete;

    // Adds a key, also beside one at the same time, which it reports. A time that is no number adds nothing.
    // Mode 0 asks for eTangentKnot.
    void SetValue(float time, const T& value, int tangentMode = eTangentUnknown);
    // Adds the keys, which are not this value's own, as SetValue adds each in turn, with one sort for all of
    // them, and reports coincident keys once.
    void SetValues(std::span<const Sample> keys);

    // Keyframed view
    [[nodiscard]] int GetNumSamples() const override { return mSamples.GetSize(); }
    [[nodiscard]] KeyframedSampleHeader& GetSample(int index) override { return mSamples[index]; }
    [[nodiscard]] void* GetSampleValuePtr(int index) override { return &mSamples[index].mValue; }
    [[nodiscard]] const MetaClassDescription* GetSampleClassDescription() const override;
    [[nodiscard]] const MetaClassDescription* GetValueClassDescription() const override {
        return FindType<T>();
    }
    [[nodiscard]] AnimationValueInterfaceBase& GetAnimatedValue() override { return *this; }
    void RemoveSample(int index) override;
    void UpdateSamples() override;

    // Animated view
    void ComputeValue(float time) override;
    // The same without the virtual call; inlined where the body is seen, in the mixers' blends. Answers the
    // new current value: a copy for the types that copy as bytes, which a blend then takes from registers
    // rather than from memory just written, and the current value itself for the others.
    using Evaluated = std::conditional_t<std::is_trivially_copyable_v<T>, T, const T&>;
    [[gnu::always_inline]] inline Evaluated Evaluate(float time);
    void SetValue(const void* value, const MetaClassDescription* type, float time, int tangentMode) override;
    [[nodiscard]] float GetMinTime() const override;
    [[nodiscard]] float GetMaxTime() const override;
    void OffsetKeyTimes(float delta) override;
    void SelectKeys(float from, float to, bool selected) override;
    void ClampSelectedKeyMove(float& timeDelta, const DCArray<float>& ranges, void* valueDelta,
                              const MetaClassDescription* valueType, bool keysMayPassKeys) override;
    void MoveSelectedKeys(float timeDelta, const void* valueDelta,
                          const MetaClassDescription* valueType) override;
    void RemoveKeys(float from, float to) override;
    void ShiftKeysInRange(float from, float to, float delta) override;
    // For float tracks only; the others ignore them.
    void ScaleKeysToEnd(float from, float to, float delta) override;
    void ScaleKeysFromStart(float from, float to, float delta) override;
    bool SetValueRange(float minimum, float maximum) override;
    void RetimeKeys(float from, float to, float newLength) override;
    void MoveSelectedKeysIntoRange(float from, float to) override;
    // Vector3 and Quaternion tracks answer a packed copy, unless they move an agent's node.
    [[nodiscard]] AnimationValueInterfaceBase* GetCompressed() override;
    // Vector3 tracks only.
    bool Homogenize(const Handle<Skeleton>& skeleton) override;
    [[nodiscard]] bool HasFewerThanTwoKeys() const override { return mSamples.GetSize() < 2; }
    [[nodiscard]] bool IsEmpty() const override { return mSamples.IsEmpty(); }

    // Derives the reciprocals, as after reading: no sort and no settling of modes. Notes too whether the keys
    // stand in order, which lets the evaluation start its search at the segment it used last.
    void DeriveReciprocals();
    void SortSamples();

    // The range that key editing keeps values in; evaluation ignores it.
    T mMinVal{};
    T mMaxVal{};
    DCArray<Sample> mSamples;

private:
    [[nodiscard]] bool IsValueType(const MetaClassDescription* type) const {
        return type && type == FindType<T>();
    }
    // The segment that ComputeValue used last, or the one after it, when it holds the time; -1 otherwise.
    [[nodiscard, gnu::always_inline]] inline int FindHintedSegment(float time, int count);

    // The transaction at which DeriveReciprocals found the keys in order, or -1; a later change may have
    // reordered them.
    int mOrderedTransaction = -1;
    // The first key of the segment used last, where the next search begins while the keys are in order.
    int mSegmentHint = 0;
};

// The value types of animated values, keyframed values and mixers.
#define KESTRUNE_ANIMATED_PLAIN_TYPES(X) \
    X(float)                             \
    X(int)                               \
    X(bool)                              \
    X(Vector3)                           \
    X(Quaternion)                        \
    X(Color)                             \
    X(String)                            \
    X(AnimOrChore)                       \
    X(PhonemeKey)                        \
    X(ScriptEnum)

// Visits the 34 value types.
template <class Visitor>
void ForEachAnimatedValueType(Visitor visit) {
#define KESTRUNE_VISIT(type) visit(TypeTag<type>{});
    KESTRUNE_ANIMATED_PLAIN_TYPES(KESTRUNE_VISIT)
#undef KESTRUNE_VISIT
    ForEachResourceClass([&]<class R>(TypeTag<R>) { visit(TypeTag<Handle<R>>{}); });
}

#define KESTRUNE_DECLARE(type) extern template class KeyframedValue<type>;
KESTRUNE_ANIMATED_PLAIN_TYPES(KESTRUNE_DECLARE)
#undef KESTRUNE_DECLARE
#define KESTRUNE_DECLARE(name) extern template class KeyframedValue<Handle<name>>;
KESTRUNE_RESOURCE_CLASSES(KESTRUNE_DECLARE)
#undef KESTRUNE_DECLARE

template <class T>
String TypeName(TypeTag<KeyframedValue<T>>) {
    return Meta::TemplateName("class KeyframedValue", {Meta::NameOf<T>()});
}

template <class T>
String TypeName(TypeTag<KeyframedSample<T>>) {
    return "class " + Meta::TemplateName("KeyframedValue", {Meta::NameOf<T>()}) + "::Sample";
}

// Defined, and instantiated for every value type, in the animation layer.
template <class T>
void Describe(TypeBuilder<KeyframedValue<T>>& type);
template <class T>
void Describe(TypeBuilder<KeyframedSample<T>>& type);

KESTRUNE_REFLECT(class, KeyframedValueInterface);

}  // namespace kestrune
