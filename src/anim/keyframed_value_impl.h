// The bodies of KeyframedValue<T> and its descriptions. Only the animation layer's instantiating sources
// include this.

#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "anim/animated_value_impl.h"
#include "anim/compressed_keys.h"
#include "anim/keyframed_value.h"
#include "anim/skeleton.h"
#include "anim/value_traits.h"
#include "core/console.h"
#include "meta/describe.h"
#include "resource/handle_types.h"

namespace kestrune {

namespace detail {

// Key times are compared in single precision, with the tolerances rounded to float.
inline constexpr float kSelectTolerance = 1e-5f;
inline constexpr float kEditTolerance = 1e-6f;

inline float Reciprocal(float from, float to) {
    const float gap = to - from;
    return gap > KeyframedValueInterface::kMinGap ? 1.0f / gap : 0.0f;
}

// The curve of a segment between keys A and B at the fraction u, from the neighbours for smooth keys. Kept
// out of line: the tracks that play mostly join knots, and the evaluation of those stays small without it.
template <class T>
T EvaluateCurve(int modeA, int modeB, const T& a, const T& b, const T* beforeA, const T* afterB, float u) {
    using Traits = ValueTraits<T>;
    using Point = std::conditional_t<Traits::kDiscrete, const T&, T>;
    const auto p0 = [&]() -> Point {
        if (modeA == eTangentFlat) return b;
        if (modeA == eTangentSmooth) return beforeA ? *beforeA : a;
        return Traits::Lerp(b, a, 2.0f);
    };
    const auto p3 = [&]() -> Point {
        if (modeB == eTangentFlat) return a;
        if (modeB == eTangentSmooth) return afterB ? *afterB : b;
        return Traits::Lerp(a, b, 2.0f);
    };
    Point first = p0();
    Point last = p3();
    return Traits::Cubic(first, a, b, last, u);
}

// One segment between keys A and B at the fraction u; neighbours() answers the keys before A and after B,
// each null where there is none, for smooth keys, and is asked only for a curve. Modes outside 0 to 4 act as
// mode 0. Inlined, since it runs for every track of every posed bone.
template <class T, class Neighbours>
[[gnu::always_inline]] inline void EvaluateSegment(T& out, int modeA, int modeB, const T& a, const T& b,
                                                   Neighbours neighbours, float u) {
    if (modeA == eTangentKnot && modeB == eTangentKnot) {
        out = ValueTraits<T>::Lerp(a, b, u);
        return;
    }
    if (modeA == eTangentStepped) {
        out = a;
        return;
    }
    const auto [beforeA, afterB] = neighbours();
    out = EvaluateCurve(modeA, modeB, a, b, beforeA, afterB, u);
}

// The index of the last key whose time is not after t, for a t within the keys' span.
template <class GetTime>
int FindSegment(int count, float t, GetTime time) {
    int lo = 0, hi = count - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (time(mid) > t ? hi : lo) = mid;
    }
    return lo;
}

template <class T>
String SetValueName() {
    return Meta::TemplateName("KeyframedValue", {Meta::NameOf<T>()}) + "::SetValue";
}

}  // namespace detail

template <class T>
const MetaClassDescription* KeyframedValue<T>::GetSampleClassDescription() const {
    return FindType<Sample>();
}

template <class T>
void KeyframedValue<T>::SortSamples() {
    // A key appended to keys in order moves to where the stable sort would put it, behind the keys of its
    // time, without a sort for each key that a chore places.
    const auto earlier = [](const Sample& a, const Sample& b) { return a.mTime < b.mTime; };
    if (mSamples.IsEmpty()) return;
    Sample* const last = mSamples.end() - 1;
    if (std::is_sorted(mSamples.begin(), last, earlier)) {
        std::rotate(std::upper_bound(mSamples.begin(), last, *last, earlier), last, mSamples.end());
        return;
    }
    std::stable_sort(mSamples.begin(), mSamples.end(), earlier);
}

template <class T>
void KeyframedValue<T>::DeriveReciprocals() {
    const int count = mSamples.GetSize();
    bool ordered = true;
    for (int i = 0; i < count; ++i) {
        mSamples[i].mRecipTimeToNextSample =
            i + 1 < count ? detail::Reciprocal(mSamples[i].mTime, mSamples[i + 1].mTime) : 1.0f;
        // A time that is no number is out of order.
        if (i + 1 < count && !(mSamples[i].mTime <= mSamples[i + 1].mTime)) ordered = false;
    }
    mOrderedTransaction = ordered ? mTransaction : -1;
}

// In keys that stand in order, exactly one segment holds a time of their span: the one whose first key is not
// after the time and whose second key is. So the segment used last, or the one after it as time moves on,
// answers for a time that it holds without a search, and without the tests of the keys' ends either, since
// keys in order put such a time inside their span. -1 when neither holds the time, or the keys may be out of
// order.
template <class T>
inline int KeyframedValue<T>::FindHintedSegment(float time, int count) {
    if (mOrderedTransaction != mTransaction) return -1;
    const int hint = mSegmentHint;
    const Sample* samples = mSamples.begin();
    if (!(hint + 1 < count && samples[hint].mTime <= time)) return -1;
    if (time < samples[hint + 1].mTime) return hint;
    if (hint + 2 < count && time < samples[hint + 2].mTime) return mSegmentHint = hint + 1;
    return -1;
}

template <class T>
void KeyframedValue<T>::UpdateSamples() {
    if (mSamples.IsEmpty()) return;
    ++mTransaction;
    DeriveReciprocals();
    for (Sample& sample : mSamples) {
        if constexpr (std::is_same_v<T, bool>) sample.mTangentMode = eTangentStepped;
        if (sample.mTangentMode != eTangentUnknown) continue;
        const bool stepped = std::is_same_v<T, String> || !sample.mbInterpolateToNextKey;
        sample.mTangentMode = stepped ? eTangentStepped : eTangentKnot;
    }
}

template <class T>
void KeyframedValue<T>::RemoveSample(int index) {
    ++mTransaction;
    mSamples.RemoveElement(index);
    UpdateSamples();
}

template <class T>
void KeyframedValue<T>::SetValue(float time, const T& value, int tangentMode) {
    if (!std::isfinite(time)) return;
    static const String name = detail::SetValueName<T>();
    for (const Sample& sample : mSamples) {
        const float lo = sample.mTime - kCoincidence, hi = sample.mTime + kCoincidence;
        if (lo <= time && time <= hi) Log("{}: Coincident samples!\n", name);
    }
    // The value may be one of the keys, which the append moves.
    T copy = value;
    Sample& sample = mSamples.Append();
    sample.mValue = std::move(copy);
    sample.mTime = time;
    sample.mTangentMode = tangentMode == eTangentUnknown ? eTangentKnot : tangentMode;
    SortSamples();
    UpdateSamples();
}

// Appended in their order and sorted once, the keys stand as a sort after each would leave them, since the
// sort is stable.
template <class T>
void KeyframedValue<T>::SetValues(std::span<const Sample> keys) {
    std::vector<float> present;
    present.reserve(mSamples.GetSize());
    for (const Sample& sample : mSamples) present.push_back(sample.mTime);
    std::ranges::sort(present);
    std::vector<float> added;
    for (const Sample& key : keys) {
        if (!std::isfinite(key.mTime)) continue;
        Sample& sample = mSamples.Append(key);
        if (sample.mTangentMode == eTangentUnknown) sample.mTangentMode = eTangentKnot;
        added.push_back(key.mTime);
    }
    if (added.empty()) return;
    std::ranges::sort(added);
    bool coincident = false;
    for (std::size_t i = 0; i < added.size() && !coincident; ++i) {
        const auto near = std::ranges::lower_bound(present, added[i] - kCoincidence);
        coincident = (near != present.end() && *near <= added[i] + kCoincidence) ||
                     (i > 0 && added[i] - added[i - 1] <= kCoincidence);
    }
    if (coincident) Log("{}: Coincident samples!\n", detail::SetValueName<T>());
    SortSamples();
    UpdateSamples();
}

template <class T>
void KeyframedValue<T>::SetValue(const void* value, const MetaClassDescription* type, float time,
                                 int tangentMode) {
    const MetaClassDescription* own = FindType<T>();
    if (!value || (type && type != own && !(own && type->HasSameRepresentation(*own)))) return;
    SetValue(time, *static_cast<const T*>(value), tangentMode);
}

template <class T>
void KeyframedValue<T>::ComputeValue(float time) {
    Evaluate(time);
}

template <class T>
inline auto KeyframedValue<T>::Evaluate(float time) -> Evaluated {
    const int count = mSamples.GetSize();
    int lo = FindHintedSegment(time, count);
    if (lo < 0 && count == 0) {
        this->mContribution = 0.0f;
        this->mValue = ValueTraits<T>::Zero();
        return this->mValue;
    }
    this->mContribution = 1.0f;
    if (lo < 0) {
        if (time < mSamples[0].mTime || count == 1) return this->mValue = mSamples[0].mValue;
        if (time >= mSamples[count - 1].mTime) return this->mValue = mSamples[count - 1].mValue;
        lo = mSegmentHint = detail::FindSegment(count, time, [&](int i) { return mSamples[i].mTime; });
    }
    const Sample& a = mSamples[lo];
    const Sample& b = mSamples[lo + 1];
    const float u = (time - a.mTime) * a.mRecipTimeToNextSample;
    const auto neighbours = [&] {
        return std::pair{lo > 0 ? &mSamples[lo - 1].mValue : nullptr,
                         lo + 2 < count ? &mSamples[lo + 2].mValue : nullptr};
    };
    if constexpr (std::is_trivially_copyable_v<T>) {
        T value;
        detail::EvaluateSegment(value, a.mTangentMode, b.mTangentMode, a.mValue, b.mValue, neighbours, u);
        return this->mValue = value;
    } else {
        detail::EvaluateSegment(this->mValue, a.mTangentMode, b.mTangentMode, a.mValue, b.mValue, neighbours,
                                u);
        return this->mValue;
    }
}

template <class T>
float KeyframedValue<T>::GetMinTime() const {
    return mSamples.IsEmpty() ? kEmptyMinTime : mSamples[0].mTime;
}

template <class T>
float KeyframedValue<T>::GetMaxTime() const {
    return mSamples.IsEmpty() ? 0.0f : mSamples[mSamples.GetSize() - 1].mTime;
}

template <class T>
void KeyframedValue<T>::OffsetKeyTimes(float delta) {
    for (Sample& sample : mSamples) sample.mTime += delta;
}

template <class T>
void KeyframedValue<T>::SelectKeys(float from, float to, bool selected) {
    const float lo = from - detail::kSelectTolerance, hi = to + detail::kSelectTolerance;
    for (Sample& sample : mSamples) {
        if (lo <= sample.mTime && sample.mTime <= hi) {
            sample.mbSelected = selected;
            ++mTransaction;
        }
    }
}

template <class T>
void KeyframedValue<T>::ClampSelectedKeyMove(float& timeDelta, const DCArray<float>& ranges, void* valueDelta,
                                             const MetaClassDescription* valueType, bool keysMayPassKeys) {
    constexpr float eps = detail::kSelectTolerance;
    const int count = mSamples.GetSize();
    for (const Sample& sample : mSamples) {
        if (!sample.mbSelected) continue;
        const float t = sample.mTime;
        for (int pair = 0; pair + 1 < ranges.GetSize(); pair += 2) {
            const float start = ranges[pair], end = ranges[pair + 1];
            const float target = t + timeDelta;
            const float lo = start - eps, hi = end + eps;
            const bool inside = lo <= t && t <= hi, targetInside = lo <= target && target <= hi;
            if (inside && !targetInside) {
                if (t < end + eps && end < target) {
                    timeDelta = end - t;
                } else if (t > start - eps && start > target) {
                    timeDelta = start - t;
                }
            } else if (!inside && targetInside) {
                if (t < start + eps && start < target) {
                    timeDelta = ((start - t) - eps) - eps;
                } else if (t > end - eps && end > target) {
                    timeDelta = ((end - t) + eps) + eps;
                }
            }
        }
    }
    if (!keysMayPassKeys) {
        if (timeDelta > 0.0f) {
            for (int i = 0; i + 1 < count; ++i) {
                if (mSamples[i].mbSelected && !mSamples[i + 1].mbSelected) {
                    timeDelta = Min(timeDelta, (mSamples[i + 1].mTime - mSamples[i].mTime) - eps);
                }
            }
        } else {
            for (int i = count - 1; i > 0; --i) {
                if (mSamples[i].mbSelected && !mSamples[i - 1].mbSelected) {
                    timeDelta = Max(timeDelta, (mSamples[i - 1].mTime - mSamples[i].mTime) + eps);
                }
            }
        }
    }
    if (!valueDelta || !IsValueType(valueType)) return;
    T& delta = *static_cast<T*>(valueDelta);
    for (const Sample& sample : mSamples) {
        if (sample.mbSelected) ValueTraits<T>::LimitDelta(sample.mValue, delta, mMinVal, mMaxVal);
    }
}

template <class T>
void KeyframedValue<T>::MoveSelectedKeys(float timeDelta, const void* valueDelta,
                                         const MetaClassDescription* valueType) {
    if (!std::isfinite(timeDelta)) return;
    const int before = mTransaction;
    for (Sample& sample : mSamples) {
        if (!sample.mbSelected) continue;
        sample.mTime += timeDelta;
        ++mTransaction;
    }
    if (valueDelta && IsValueType(valueType)) {
        // A copy, in case the delta is one of the keys.
        const T delta = *static_cast<const T*>(valueDelta);
        for (Sample& sample : mSamples) {
            if (sample.mbSelected) sample.mValue = ValueTraits<T>::AddDelta(sample.mValue, delta);
        }
    }
    SortSamples();
    // Without a key selected, the sort may still have put keys read out of order in order.
    if (mTransaction != before) {
        UpdateSamples();
    } else {
        DeriveReciprocals();
    }
}

// In one pass, which keeps the order of the rest; each key removed counts a change.
template <class T>
void KeyframedValue<T>::RemoveKeys(float from, float to) {
    const float lo = from - detail::kEditTolerance, hi = to + detail::kEditTolerance;
    const int count = mSamples.GetSize();
    mSamples.RemoveIf([&](const Sample& sample) { return lo <= sample.mTime && sample.mTime <= hi; });
    const int removed = count - mSamples.GetSize();
    if (removed == 0) return;
    mTransaction += removed;
    UpdateSamples();
}

template <class T>
void KeyframedValue<T>::ShiftKeysInRange(float from, float to, float delta) {
    if (!std::isfinite(delta)) return;
    const float lo = from - detail::kEditTolerance, hi = to + detail::kEditTolerance;
    for (Sample& sample : mSamples) {
        if (lo <= sample.mTime && sample.mTime <= hi) sample.mTime += delta;
    }
    SortSamples();
    UpdateSamples();
}

// The range's end stays where it is, and its keys are spread over [from + delta, to].
template <class T>
void KeyframedValue<T>::ScaleKeysToEnd(float from, float to, float delta) {
    if constexpr (std::is_same_v<T, float>) {
        if (!(to > from) || !std::isfinite(delta)) return;
        const float length = to - from;
        const float scale = (length - delta) / length;
        const float lo = from - detail::kEditTolerance, hi = to + detail::kEditTolerance;
        const float start = from + delta;
        for (Sample& sample : mSamples) {
            if (!(lo <= sample.mTime && sample.mTime <= hi)) continue;
            const float scaled = to - scale * (to - sample.mTime);
            float time = start < scaled ? scaled : start;
            if (!(time < to)) time = to;
            sample.mTime = time;
        }
        SortSamples();
        UpdateSamples();
    }
}

// The range's start stays where it is, and its keys are spread over [from, to + delta].
template <class T>
void KeyframedValue<T>::ScaleKeysFromStart(float from, float to, float delta) {
    if constexpr (std::is_same_v<T, float>) {
        if (!(to > from) || !std::isfinite(delta)) return;
        const float length = to - from;
        const float scale = (length + delta) / length;
        const float lo = from - detail::kEditTolerance, hi = to + detail::kEditTolerance;
        const float end = to + delta;
        for (Sample& sample : mSamples) {
            if (!(lo <= sample.mTime && sample.mTime <= hi)) continue;
            const float scaled = from + scale * (sample.mTime - from);
            float time = scaled > from ? scaled : from;
            if (end <= time) time = end;
            sample.mTime = time;
        }
        SortSamples();
        UpdateSamples();
    }
}

template <class T>
bool KeyframedValue<T>::SetValueRange(float minimum, float maximum) {
    if constexpr (std::is_same_v<T, float>) {
        const bool changed = minimum != mMinVal || maximum != mMaxVal;
        mMinVal = minimum;
        mMaxVal = maximum;
        return changed;
    } else {
        return false;
    }
}

// The keys of [from, to] are spread over [from, from + newLength], and later keys move by the change in
// length. The bounds are compared in double precision. Stretched, a key within the tolerance of an end is
// carried past keys just beyond the tolerance, which stay or only shift, so the keys are sorted again.
template <class T>
void KeyframedValue<T>::RetimeKeys(float from, float to, float newLength) {
    if (!(to > from) || !(newLength >= 0.0f) || !std::isfinite(newLength)) return;
    const float oldLength = to - from;
    const float shift = newLength - oldLength;
    const double lo = double{from} - 1e-6, hi = double{to} + 1e-6;
    for (Sample& sample : mSamples) {
        const double t = sample.mTime;
        if (t < lo) continue;
        if (t < hi) {
            const float fraction = (sample.mTime - from) / oldLength;
            sample.mTime = from + newLength * fraction;
        } else {
            sample.mTime += shift;
        }
    }
    SortSamples();
    UpdateSamples();
}

// Only one correction is made, the one at the end first. The keys are sorted again, since selected keys can
// be carried past others.
template <class T>
void KeyframedValue<T>::MoveSelectedKeysIntoRange(float from, float to) {
    float over = -1.0f, under = -1.0f;
    for (const Sample& sample : mSamples) {
        if (!sample.mbSelected) continue;
        if (sample.mTime > to) over = Max(over, sample.mTime - to);
        if (sample.mTime < from) under = Max(under, from - sample.mTime);
    }
    const float shift = over > 0.0f ? -over : under > 0.0f ? under : 0.0f;
    if (shift != 0.0f) {
        for (Sample& sample : mSamples) {
            if (sample.mbSelected) sample.mTime += shift;
        }
    }
    SortSamples();
    UpdateSamples();
}

template <class T>
AnimationValueInterfaceBase* KeyframedValue<T>::GetCompressed() {
    if constexpr (std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion>) {
        using Packed =
            std::conditional_t<std::is_same_v<T, Vector3>, CompressedVector3Keys, CompressedQuaternionKeys>;
        if (mSamples.IsEmpty()) return nullptr;
        if (this->GetKind() == AnimationValueInterfaceBase::kNode ||
            mSamples.GetSize() > Packed::kMaxSamples) {
            return this;
        }
        auto* packed = new Packed;
        packed->BuildFromKeyframed(*this);
        return packed;
    } else {
        return this;
    }
}

// Divides each key by the bone's length and turns it back by the bone's homogenizing rotation, so that the
// track fits skeletons of other proportions.
template <class T>
bool KeyframedValue<T>::Homogenize(const Handle<Skeleton>& skeleton) {
    if constexpr (std::is_same_v<T, Vector3>) {
        if (this->HasFlags(AnimationValueInterfaceBase::kHomogenized)) return false;
        const Skeleton* bones = skeleton.GetObject();
        const int index = bones ? bones->FindEntryIndex(this->mName) : -1;
        if (index < 0) return false;
        const Skeleton::Entry& entry = bones->mEntries[index];
        const float length = entry.mLocalPos.Length();
        // Playback multiplies only by a length above this, so the two must agree.
        if (length > Skeleton::kMinBoneLength) {
            const float scale = 1.0f / length;
            const Quaternion& q = entry.mHomogenizeQuat;
            const Vector3 n{-q.x, -q.y, -q.z};
            const float w = q.w;
            for (Sample& sample : mSamples) {
                const Vector3 v = sample.mValue * scale;
                const float j = w * w - Dot(n, n);
                const float h = 2.0f * Dot(n, v);
                const Vector3 c = Cross(n, v);
                sample.mValue = n * h + (v * j + c * (2.0f * w));
            }
        }
        UpdateSamples();
        this->AddFlags(AnimationValueInterfaceBase::kHomogenized);
        return true;
    } else {
        return false;
    }
}

namespace detail {

// The stored form, read without a walk over the descriptions. False when a value fails or the stream ends.
template <class T>
bool ReadKeyframedDirectly(KeyframedValue<T>& value, MetaStream& stream) {
    {
        const MetaStream::Block typed(stream), base(stream);
        Meta::Serialize(value.mName, stream);
        stream.SerializeRaw(value.mFlags);
    }
    const bool blocked = !TypeOf<T>().GetFlags().Has(ClassFlag::kUnblocked);
    bool ok = true;
    const auto read = [&](T& target) {
        const MetaStream::Block block(stream, blocked);
        target = T{};
        ok &= Succeeded(Meta::Serialize(target, stream));
    };
    read(value.mMinVal);
    read(value.mMaxVal);

    const MetaStream::Block samples(stream);
    constexpr std::size_t kHeaderSize = 4 + 1 + 4;
    int count = 0;
    stream.SerializeCount(count, kHeaderSize + (blocked ? 4 : 0));
    value.mSamples.ClearElements();
    value.mSamples.GrowCapacity(count);
    for (int i = 0; i < count && !stream.HasFailed(); ++i) {
        auto& sample = value.mSamples.Append();
        stream.SerializeRaw(sample.mTime);
        stream.SerializeBool(sample.mbInterpolateToNextKey);
        stream.SerializeRaw(sample.mTangentMode);
        read(sample.mValue);
    }
    return ok && !stream.HasFailed();
}

// Writing is member by member; reading takes the keys straight from a stream of the current layout, and
// derives the reciprocals after either path.
template <class T>
MetaResult SerializeKeyframed(KeyframedValue<T>& value, MetaStream& stream) {
    if (stream.IsWriting()) return Meta::Serialize.Default(value, stream);
    const MetaClassDescription& type = TypeOf<KeyframedValue<T>>();
    const MetaStream::MetaVersionInfo* stored = stream.FindVersionInfo(type);
    const bool current = stored && stored->mVersionCrc == type.GetSerializedVersionInfo().mVersionCrc;
    const bool ok =
        current ? ReadKeyframedDirectly(value, stream) : Succeeded(Meta::Serialize.Default(value, stream));
    value.DeriveReciprocals();
    return ToMetaResult(ok && !stream.HasFailed());
}

}  // namespace detail

template <class T>
void Describe(TypeBuilder<KeyframedSample<T>>& type) {
    using Sample = KeyframedSample<T>;
    type.Member("mTime", &Sample::mTime)
        .Member("mbInterpolateToNextKey", &Sample::mbInterpolateToNextKey)
        .Member("mTangentMode", &Sample::mTangentMode)
        .Values({{"eTangentUnknown", eTangentUnknown},
                 {"eTangentStepped", eTangentStepped},
                 {"eTangentKnot", eTangentKnot},
                 {"eTangentSmooth", eTangentSmooth},
                 {"eTangentFlat", eTangentFlat}})
        .Member("mValue", &Sample::mValue)
        .Member("mRecipTimeToNextSample", &Sample::mRecipTimeToNextSample,
                MemberFlag::kNotSerialized | MemberFlag::kEditorHidden)
        .Member("mbSelected", &Sample::mbSelected, MemberFlag::kNotSerialized | MemberFlag::kEditorHidden);
}

// The base's member name is this literal text for every T.
template <class T>
void Describe(TypeBuilder<KeyframedValue<T>>& type) {
    using Value = KeyframedValue<T>;
    type.On(Meta::Serialize, detail::SerializeKeyframed<T>);
    type.template Base<AnimatedValueInterface<T>>("Baseclass_AnimatedValueInterface<T>")
        .template Base<KeyframedValueInterface>()
        .Member("mMinVal", &Value::mMinVal)
        .Member("mMaxVal", &Value::mMaxVal)
        .Member("mSamples", &Value::mSamples);
}

}  // namespace kestrune
