#include "anim/compressed_keys.h"

#include "anim/keyframed_value_impl.h"

namespace kestrune {
namespace {

constexpr float kTimeScale = static_cast<float>((1 << CompressedKeys::kTimeBits) - 1);

template <class Track, class T>
void Evaluate(const Track& track, T& out, float time) {
    const int count = track.GetNumSamples();
    if (time < track.GetSampleTime(0) || count == 1) {
        out = track.GetSampleValue(0);
        return;
    }
    if (time >= track.GetSampleTime(count - 1)) {
        out = track.GetSampleValue(count - 1);
        return;
    }
    const int lo = detail::FindSegment(count, time, [&](int i) { return track.GetSampleTime(i); });
    const float from = track.GetSampleTime(lo), to = track.GetSampleTime(lo + 1);
    // Unlike a keyframed value, keys very close together still interpolate.
    const float u = to > from ? (time - from) / (to - from) : 0.0f;
    const int modeA = track.GetSampleTangentMode(lo), modeB = track.GetSampleTangentMode(lo + 1);
    const T a = track.GetSampleValue(lo), b = track.GetSampleValue(lo + 1);
    T before = a, after = b;
    if (modeA == eTangentSmooth && lo > 0) before = track.GetSampleValue(lo - 1);
    if (modeB == eTangentSmooth && lo + 2 < count) after = track.GetSampleValue(lo + 2);
    const auto neighbours = [&] { return std::pair{&before, &after}; };
    detail::EvaluateSegment(out, modeA, modeB, a, b, neighbours, u);
}

// A keyframed copy, neither sorted nor settled.
template <class T, class Track>
KeyframedValue<T>* Uncompress(const Track& track) {
    auto* copy = new KeyframedValue<T>;
    copy->mName = track.mName;
    copy->AddFlags(static_cast<std::uint32_t>(track.mFlags));
    for (int i = 0; i < track.GetNumSamples(); ++i) {
        auto& key = copy->mSamples.Append();
        key.mTime = track.GetSampleTime(i);
        key.mTangentMode = track.GetSampleTangentMode(i);
        key.mValue = track.GetSampleValue(i);
    }
    copy->DeriveReciprocals();
    return copy;
}

template <class Track, class T>
void CopyHeader(Track& track, const KeyframedValue<T>& source) {
    track.mName = source.mName;
    track.AddFlags(static_cast<std::uint32_t>(source.mFlags));
    track.mMinTime = track.mMaxTime = source.mSamples[0].mTime;
}

template <class T>
void CollectTimes(const KeyframedValue<T>& source, std::vector<float>& times, std::vector<int>& modes) {
    for (const auto& key : source.mSamples) {
        times.push_back(key.mTime);
        modes.push_back(key.mTangentMode);
    }
}

}  // namespace

float CompressedKeys::GetSampleTime(int index) const {
    const float fraction =
        static_cast<float>(mSamples[index].mTimeWord & ((1 << kTimeBits) - 1)) / kTimeScale;
    return mMinTime + fraction * (mMaxTime - mMinTime);
}

void CompressedKeys::OffsetKeyTimes(float delta) {
    mMinTime += delta;
    mMaxTime += delta;
}

void CompressedKeys::PackTimes(std::span<const float> times, std::span<const int> modes) {
    for (const float time : times) {
        mMinTime = Min(mMinTime, time);
        mMaxTime = Max(mMaxTime, time);
    }
    mSamples.resize(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        // All times equal give no fraction, and the code 0.
        const float fraction = (times[i] - mMinTime) / (mMaxTime - mMinTime);
        const auto code =
            static_cast<std::uint32_t>(Clamp(AnimMath::Truncate(fraction * kTimeScale), 0, 16383));
        // A flat key, mode 4, has no room and is stored as mode 0.
        mSamples[i].mTimeWord =
            static_cast<std::uint16_t>((code | static_cast<std::uint32_t>(modes[i]) << kTimeBits) & 0xFFFF);
    }
}

bool CompressedKeys::SerializeHeader(MetaStream& stream) {
    Meta::Serialize(mName, stream);
    stream.SerializeRaw(mFlags);
    return !stream.HasFailed();
}

bool CompressedKeys::SerializeKeys(MetaStream& stream) {
    stream.SerializeRaw(mMinTime);
    stream.SerializeRaw(mMaxTime);
    if (!stream.Require(mSamples.size() <= kMaxSamples, "A packed track has too many keys.")) return false;
    auto count = static_cast<std::uint16_t>(mSamples.size());
    stream.SerializeRaw(count);
    if (stream.IsReading()) {
        constexpr std::size_t kSampleSize = 2 + 4;
        if (!stream.CheckCount(count, kSampleSize)) return false;
        mSamples.assign(count, {});
    }
    for (CompressedSample& sample : mSamples) {
        stream.SerializeRaw(sample.mTimeWord);
        stream.SerializeRaw(sample.mPackedValue);
    }
    return !stream.HasFailed();
}

const MetaClassDescription* CompressedVector3Keys::GetValueClassDescription() const {
    return FindType<Vector3>();
}

Vector3 CompressedVector3Keys::GetSampleValue(int index) const {
    return Vector3::Unpack32(mSamples[index].mPackedValue, mBoundingBox.mMin, mBoundingBox.mMax);
}

void CompressedVector3Keys::ComputeValue(float time) {
    if (mSamples.empty()) {
        mValue = mBoundingBox.mMin;
        return;
    }
    Evaluate(*this, mValue, time);
}

// One key keeps no samples: the box then holds its value.
void CompressedVector3Keys::BuildFromKeyframed(const KeyframedValue<Vector3>& source) {
    CopyHeader(*this, source);
    mBoundingBox.mMin = mBoundingBox.mMax = source.mSamples[0].mValue;
    if (source.mSamples.GetSize() < 2) return;
    for (const auto& key : source.mSamples) {
        for (int axis = 0; axis < 3; ++axis) {
            mBoundingBox.mMin[axis] = Min(mBoundingBox.mMin[axis], key.mValue[axis]);
            mBoundingBox.mMax[axis] = Max(mBoundingBox.mMax[axis], key.mValue[axis]);
        }
    }
    std::vector<float> times;
    std::vector<int> modes;
    CollectTimes(source, times, modes);
    PackTimes(times, modes);
    for (int i = 0; i < source.mSamples.GetSize(); ++i) {
        mSamples[i].mPackedValue = source.mSamples[i].mValue.Pack32(mBoundingBox.mMin, mBoundingBox.mMax);
    }
}

AnimationValueInterfaceBase* CompressedVector3Keys::GetUncompressed() {
    Log("{}\n", mName.AsString());
    KeyframedValue<Vector3>* copy = Uncompress<Vector3>(*this);
    if (mSamples.empty()) {
        auto& key = copy->mSamples.Append();
        key.mTime = mMinTime;
        key.mValue = mBoundingBox.mMin;
    }
    return copy;
}

bool CompressedVector3Keys::Serialize(MetaStream& stream) {
    SerializeHeader(stream);
    for (Vector3* corner : {&mBoundingBox.mMin, &mBoundingBox.mMax}) {
        for (int axis = 0; axis < 3; ++axis) stream.SerializeRaw((*corner)[axis]);
    }
    return SerializeKeys(stream);
}

const MetaClassDescription* CompressedQuaternionKeys::GetValueClassDescription() const {
    return FindType<Quaternion>();
}

void CompressedQuaternionKeys::ComputeValue(float time) {
    if (!mSamples.empty()) Evaluate(*this, mValue, time);
}

void CompressedQuaternionKeys::BuildFromKeyframed(KeyframedValue<Quaternion>& source) {
    CopyHeader(*this, source);
    std::vector<float> times;
    std::vector<int> modes;
    CollectTimes(source, times, modes);
    PackTimes(times, modes);
    for (int i = 0; i < source.mSamples.GetSize(); ++i) {
        Quaternion& key = source.mSamples[i].mValue;
        key.Normalize();
        mSamples[i].mPackedValue = key.Pack32();
    }
}

AnimationValueInterfaceBase* CompressedQuaternionKeys::GetUncompressed() {
    return Uncompress<Quaternion>(*this);
}

bool CompressedQuaternionKeys::Serialize(MetaStream& stream) {
    SerializeHeader(stream);
    return SerializeKeys(stream);
}

void Describe(TypeBuilder<CompressedVector3Keys>& type) {
    type.Base<AnimationValueInterfaceBase>().On(Meta::Serialize, &CompressedVector3Keys::Serialize);
}

void Describe(TypeBuilder<CompressedQuaternionKeys>& type) {
    type.Base<AnimationValueInterfaceBase>().On(Meta::Serialize, &CompressedQuaternionKeys::Serialize);
}

}  // namespace kestrune
