// Key tracks of positions and rotations in packed form: each key is a 16-bit word of time and tangent mode
// and a 32-bit value. Times are quantised to 14 bits within the track's span, positions within the track's
// box. They play like keyframed values and are never edited; GetUncompressed gives a keyframed copy to edit.

#pragma once

#include <cstdint>

#include "anim/animated_value.h"
#include "core/math/bounds.h"
#include "core/math/quaternion.h"

namespace kestrune {

template <class T>
class KeyframedValue;

struct CompressedSample {
    // The time in bits 0 to 13, the tangent mode in bits 14 and 15.
    std::uint16_t mTimeWord = 0;
    std::uint32_t mPackedValue = 0;
};

// What both kinds share: the key times and modes, their stream form and the segment search.
class CompressedKeys : public AnimationValueInterfaceBase {
public:
    // The stream holds the count in 16 bits.
    static constexpr int kMaxSamples = 0xFFFF;
    static constexpr int kTimeBits = 14;

    [[nodiscard]] float GetContribution(float) const override { return 1.0f; }
    // GetMinTime and GetMaxTime keep the base's answers, so an animation's length leaves the track out; yet
    // it moves with the other keys of its animation.
    void OffsetKeyTimes(float delta) override;

    [[nodiscard]] int GetNumSamples() const { return static_cast<int>(mSamples.size()); }
    [[nodiscard]] float GetSampleTime(int index) const;
    [[nodiscard]] int GetSampleTangentMode(int index) const { return mSamples[index].mTimeWord >> kTimeBits; }

    float mMinTime = 0.0f;
    float mMaxTime = 0.0f;
    std::vector<CompressedSample> mSamples;

protected:
    // Fills the samples of a track built from keys of these times and modes.
    void PackTimes(std::span<const float> times, std::span<const int> modes);
    // Reads and writes what follows the name, the flags and, for positions, the box.
    bool SerializeKeys(MetaStream& stream);
    bool SerializeHeader(MetaStream& stream);
};

class CompressedVector3Keys final : public CompressedKeys {
public:
    [[nodiscard]] const MetaClassDescription* GetValueClassDescription() const override;
    [[nodiscard]] void* GetValuePtr() override { return &mValue; }
    // Without samples, the box's minimum.
    void ComputeValue(float time) override;
    [[nodiscard]] AnimationValueInterfaceBase* GetUncompressed() override;

    void BuildFromKeyframed(const KeyframedValue<Vector3>& source);
    [[nodiscard]] Vector3 GetSampleValue(int index) const;

    bool Serialize(MetaStream& stream);

    BoundingBox mBoundingBox;
    Vector3 mValue;
};

class CompressedQuaternionKeys final : public CompressedKeys {
public:
    [[nodiscard]] const MetaClassDescription* GetValueClassDescription() const override;
    [[nodiscard]] void* GetValuePtr() override { return &mValue; }
    // Without samples, the value stays as it was.
    void ComputeValue(float time) override;
    [[nodiscard]] AnimationValueInterfaceBase* GetUncompressed() override;

    // Normalises the source's keys in place before it packs them.
    void BuildFromKeyframed(KeyframedValue<Quaternion>& source);
    [[nodiscard]] Quaternion GetSampleValue(int index) const {
        return Quaternion::Unpack32(mSamples[index].mPackedValue);
    }

    bool Serialize(MetaStream& stream);

    Quaternion mValue;
};

KESTRUNE_REFLECT(class, CompressedVector3Keys);
KESTRUNE_REFLECT(class, CompressedQuaternionKeys);

}  // namespace kestrune
