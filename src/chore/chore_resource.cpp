#include "chore/chore_resource.h"
#include "meta/describe.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "anim/animation.h"
#include "audio/sound_data.h"
#include "chore/chore.h"
#include "chore/chore_operations.h"
#include "core/console.h"
#include "language/language_database.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"
#include "resource/obj_cache_mgr.h"
#include "scene/scene.h"

namespace kestrune {
namespace {

// Set by the constructor on the resource's own settings.
constexpr std::uint32_t kResourcePropertiesFlag = 0x4;
// Of the blocking node values.
constexpr std::uint32_t kBlockingNodeFlag = 0x100;
constexpr float kKeyEpsilon = 0.000001f;
// How soon after the end of a loop the time starts again.
constexpr float kLoopRestart = 0.0001f;

template <class T>
KeyframedValue<T>& AddCurve(Animation& animation, Symbol name, int kind) {
    auto curve = std::make_unique<KeyframedValue<T>>();
    curve->mName = name;
    curve->SetKind(kind);
    return static_cast<KeyframedValue<T>&>(animation.AddValue(std::move(curve)));
}

// What a clamp leaves of a move: shorter, and never the other way. A block may already lie nearer its
// neighbour or past the chore's end, or be shorter, than a clamp allows, and turning the move round there
// would push it onto its neighbour or end it before its start.
float Shortened(float delta, float allowed) {
    if (delta > 0.0f) return std::max(allowed, 0.0f);
    return delta < 0.0f ? std::min(allowed, 0.0f) : 0.0f;
}

// The object with its most derived class.
ObjectRef DynamicObject(const HandleBase& handle) {
    const ObjectRef object = handle.GetObjectRef();
    return object.mpObject ? object.mpType->GetDynamicDescription(object.mpObject) : ObjectRef{};
}

}  // namespace

bool CopyAnimation(const Animation& from, Animation& to) {
    to.Clear();
    MetaStream writer;
    writer.OpenMemoryForWriting();
    const bool written = Succeeded(Meta::Serialize(from, writer));
    const Bytes bytes = writer.CloseToMemory();
    MetaStream reader;
    const bool read = written && !bytes.empty() && reader.OpenMemory(bytes, "control animation") &&
                      Succeeded(Meta::Serialize(to, reader)) && !reader.HasFailed();
    to.mName = from.mName;
    if (!read) to.Clear();
    return read;
}

ChoreResource::ChoreResource() {
    mResourceProperties.mPropertyFlags.Set(kResourcePropertiesFlag);
}

ChoreResource::ChoreResource(const ChoreResource& other)
    : mVersion(other.mVersion),
      mResName(other.mResName),
      mResLength(other.mResLength),
      mPriority(other.mPriority),
      mFlags(other.mFlags),
      mResourceGroup(other.mResourceGroup),
      mhObject(other.mhObject),
      mBlocks(other.mBlocks),
      mbNoPose(other.mbNoPose),
      mbEmbedded(other.mbEmbedded),
      mbEnabled(other.mbEnabled),
      mbIsAgentResource(other.mbIsAgentResource),
      mbViewGraphs(other.mbViewGraphs),
      mbViewEmptyGraphs(other.mbViewEmptyGraphs),
      mbViewProperties(other.mbViewProperties),
      mbViewResourceGroups(other.mbViewResourceGroups),
      mResourceGroupInclude(other.mResourceGroupInclude),
      mAAStatus(other.mAAStatus),
      mSyncTime(other.mSyncTime),
      mbMoveClamped(other.mbMoveClamped),
      mpChore(other.mpChore) {
    CopyAnimation(other.mControlAnimation, mControlAnimation);
    mResourceProperties.mPropertyFlags = other.mResourceProperties.mPropertyFlags;
    mResourceProperties.ImportKeyValues(other.mResourceProperties);
}

ChoreResource::~ChoreResource() {
    ReleaseObject();
}

void ChoreResource::SetResourceGroupInclude(const String& group, float weight) {
    if (weight < 0.01f) {
        mResourceGroupInclude.erase(group);
    } else {
        mResourceGroupInclude[group] = weight;
    }
}

// Naming and the object

bool ChoreResource::SetResourceName(const String& name) {
    mResName = name;
    if (!mbEmbedded) {
        ObjCacheMgr* cache = ObjCacheMgr::Get();
        const HandleBase record = cache ? cache->FindOrCreateObjectInfo(name) : HandleBase();
        // The cache's null record stands for no name; it is never renamed, locked or embedded.
        mhObject = record.IsSet() ? record : HandleBase();
    } else if (!mbIsAgentResource && mhObject.IsSet()) {
        mhObject.GetRecord()->SetName(name);
    }
    const ObjectRef object = DynamicObject(mhObject);
    if (!object.mpObject) return false;
    float length = 0.0f;
    Meta::GetLength(object, length);
    mResLength = length;
    return Succeeded(Meta::AddToChore(object, *this));
}

bool ChoreResource::SetEmbeddedResourceName(const String& name) {
    if (!mbEmbedded) {
        mbEmbedded = true;
        if (mhObject.IsSet() && mhObject.IsCached() && ObjCacheMgr::Get())
            ObjCacheMgr::Get()->RemoveObjectInfo(mhObject);
    }
    return SetResourceName(name);
}

// An embedded object belongs to its record, which deletes it when its last holder lets go, so duplicated
// resources share it safely.
void ChoreResource::ReleaseObject() {
    if (!mbIsAgentResource) mhObject.Clear();
    mBlocks.ClearElements();
}

void ChoreResource::LoadDependantResources() {
    if (!mbEnabled) return;
    const ObjectRef object = DynamicObject(mhObject);
    if (object.mpObject) Meta::LoadDependantResources(object);
}

bool ChoreResource::HasNoAudio() const {
    const MetaClassDescription* type = mhObject.GetClassDescription();
    if (type && type == FindType<LanguageResource>()) {
        const auto* line = static_cast<LanguageResource*>(mhObject.GetObject());
        return line && !line->GetVoiceHandle().GetObject();
    }
    if (type && type == FindType<SoundData>()) return false;
    const MetaClassDescription* chores = FindType<Chore>();
    if (chores && mResName.Extension().IsEqualNoCase(chores->GetExtension())) {
        const Chore* chore = Handle<Chore>(mResName).GetObject();
        return !chore || chore->HasNoAudio();
    }
    return true;
}

int ChoreResource::GetIndex() const {
    return mpChore ? mpChore->GetResourceIndex(this) : -1;
}

float ChoreResource::GetChoreLength() const {
    return mpChore ? mpChore->mLength : 0.0f;
}

AnimationValueInterfaceBase* ChoreResource::FindControlValue(Symbol name) const {
    return mControlAnimation.FindAnimatedValue(name);
}

KeyframedValue<float>* ChoreResource::FindKeyframedControlValue(Symbol name) const {
    return dynamic_cast<KeyframedValue<float>*>(FindControlValue(name));
}

float ChoreResource::GetDefaultFadeTime() const {
    float fade = kDefaultFadeTime;
    const ObjectRef object = DynamicObject(mhObject);
    if (object.mpObject && Meta::GetDefaultFadeTime.IsInstalledOn(*object.mpType)) {
        Meta::GetDefaultFadeTime(object, fade);
    }
    return fade;
}

void ChoreResource::EnsureControlCurves() {
    if (!mControlAnimation.FindAnimatedValue(kTimeName)) {
        AddCurve<float>(mControlAnimation, kTimeName, kTimeCurve).SetValueRange(0.0f, mResLength);
    }
    if (!mControlAnimation.FindAnimatedValue(kContributionName)) {
        AddCurve<float>(mControlAnimation, kContributionName, kContributionCurve).SetValueRange(0.0f, 1.0f);
    }
}

// Blocks and their keys

int ChoreResource::AddBlock(float start, float fade, int tangentMode, float leadIn, float leadOut,
                            float length, bool rampFromZero, float contribution) {
    if (mResLength < 0.0f) return -1;
    if (fade < 0.0f) fade = GetDefaultFadeTime();
    const bool scaled = length > 0.0f;
    Block block;
    block.mStartTime = start;
    block.mEndTime = start + (scaled ? length : mResLength);
    if (leadIn > 0.0f) block.mEndTime += leadIn;
    if (leadOut > 0.0f) block.mEndTime += leadOut;

    int index = mBlocks.GetSize();
    for (int i = 0; i < mBlocks.GetSize(); ++i) {
        const Block& next = mBlocks[i];
        if (start > next.mEndTime + kBlockGap) continue;
        if (next.mStartTime - kBlockGap < block.mEndTime) {
            if (scaled) {
                Log("Scaled block doesn't fit.  Not inserting!\n");
                return -1;
            }
            block.mEndTime = next.mStartTime - kBlockGap - kKeyEpsilon;
        }
        // A block appended after all others is not tested.
        if (fade * 2.0f > block.mEndTime - block.mStartTime) {
            Log("Block too small!\n");
            return -1;
        }
        index = i;
        break;
    }
    mBlocks.Insert(index, block);
    KeyBlock(block, fade, tangentMode, leadIn, leadOut, rampFromZero, contribution);
    return index;
}

void ChoreResource::KeyBlock(const Block& block, float fade, int tangentMode, float leadIn, float leadOut,
                             bool rampFromZero, float contribution) {
    const float start = block.mStartTime;
    const float end = block.mEndTime;
    if (KeyframedValue<float>* time = FindKeyframedControlValue(kTimeName)) {
        const bool hasIn = std::fabs(leadIn) > kKeyEpsilon;
        const bool hasOut = std::fabs(leadOut) > kKeyEpsilon;
        time->SetValue(start, 0.0f, eTangentKnot);
        time->SetValue(end, 1.0f, eTangentKnot);
        if (end - start <= leadIn + leadOut) {
            if (hasIn) leadIn = 0.1f * mResLength;
            if (hasOut) leadOut = 0.1f * mResLength;
        }
        if (hasIn) time->SetValue(start + leadIn, 0.0f, eTangentKnot);
        if (hasOut) time->SetValue(end - leadOut, 1.0f, eTangentKnot);
    }
    KeyframedValue<float>* weight = FindKeyframedControlValue(kContributionName);
    if (!weight) return;
    const float length = end - start;
    if (fade != 0.0f) {
        const float ramp = length > 2.0f * fade ? fade : 0.45f * length;
        weight->SetValue(start, 0.0f, tangentMode);
        weight->SetValue(start + ramp, contribution, tangentMode);
        weight->SetValue(end - ramp, contribution, tangentMode);
        weight->SetValue(end, 0.0f, tangentMode);
    } else if (rampFromZero) {
        weight->SetValue(start, 0.0f, eTangentKnot);
        weight->SetValue(start + 0.0001f, contribution, eTangentKnot);
        weight->SetValue(end - 0.0001f, contribution, eTangentKnot);
        weight->SetValue(end, 0.0f, eTangentKnot);
    } else {
        weight->SetValue(start, 1.0f, eTangentKnot);
        weight->SetValue(end, 1.0f, eTangentKnot);
    }
}

void ChoreResource::PrepareBlockingControls() {
    if (!mControlAnimation.FindAnimatedValue(kAbsoluteNodeName)) {
        AddCurve<Vector3>(mControlAnimation, kAbsoluteNodeName, AnimationValueInterfaceBase::kNode)
            .AddFlags(kBlockingNodeFlag);
        AddCurve<Quaternion>(mControlAnimation, kAbsoluteNodeName, AnimationValueInterfaceBase::kNode)
            .AddFlags(kBlockingNodeFlag);
    }
    if (!mControlAnimation.FindAnimatedValue(kContributionName)) {
        KeyframedValue<float>& weight =
            AddCurve<float>(mControlAnimation, kContributionName, kContributionCurve);
        weight.SetValueRange(0.0f, 1.0f);
        weight.SetValue(-1.0f, 1.0f, eTangentStepped);
    }
}

void ChoreResource::RekeyBlocks() {
    ControlKeysToEdit().RemoveKeys(0.0f, 999999.0f);
    const float fade = GetDefaultFadeTime();
    for (const Block& block : mBlocks) KeyBlock(block, fade, eTangentKnot, 0.0f, 0.0f, true, 1.0f);
}

ChoreResource::Block* ChoreResource::FindBlockAt(float time) {
    for (Block& block : mBlocks) {
        if (block.mStartTime <= time && time <= block.mEndTime) return &block;
    }
    return nullptr;
}

void ChoreResource::RemoveBlockAt(float time) {
    const Block* block = FindBlockAt(time);
    if (!block) return;
    ControlKeysToEdit().RemoveKeys(block->mStartTime, block->mEndTime);
    mBlocks.RemoveElement(static_cast<int>(block - mBlocks.begin()));
}

void ChoreResource::SetBlockSelected(int index, bool selected) {
    if (!mBlocks.IsValidIndex(index)) return;
    Block& block = mBlocks[index];
    block.mbSelected = selected;
    ControlKeysToEdit().SelectKeys(block.mStartTime, block.mEndTime, selected);
}

void ChoreResource::DeselectAll() {
    mbMoveClamped = false;
    mControlAnimation.SelectKeys(-1.0f, 10000.0f, false);
    for (int i = 0; i < mBlocks.GetSize(); ++i) SetBlockSelected(i, false);
}

void ChoreResource::SelectFromTime(float time) {
    ControlKeysToEdit().SelectKeys(time, 10000.0f, true);
    for (int i = 0; i < mBlocks.GetSize(); ++i) SetBlockSelected(i, time <= mBlocks[i].mStartTime);
}

int ChoreResource::GetNumSelectedBlocks() const {
    return static_cast<int>(
        std::count_if(mBlocks.begin(), mBlocks.end(), [](const Block& block) { return block.mbSelected; }));
}

bool ChoreResource::AreKeysInsideBlocks() const {
    constexpr float kMargin = 0.00001f;
    for (const auto& value : mControlAnimation.mValues) {
        auto* keys = dynamic_cast<KeyframedValueInterface*>(value.get());
        if (!keys) continue;
        int block = 0;
        for (int i = 0; i < keys->GetNumSamples(); ++i) {
            const float time = keys->GetSampleTime(i);
            while (block < mBlocks.GetSize() && !(time >= mBlocks[block].mStartTime - kMargin &&
                                                  time <= mBlocks[block].mEndTime + kMargin)) {
                ++block;
            }
            if (block == mBlocks.GetSize()) return false;
        }
    }
    return true;
}

Animation& ChoreResource::ControlKeysToEdit() {
    mControlAnimation.Uncompress();
    return mControlAnimation;
}

// Time edits

template <class Visitor>
void ChoreResource::ForEachTakenBlock(bool selectedOnly, Visitor visit) {
    for (int i = 0; i < mBlocks.GetSize(); ++i) {
        if (!selectedOnly || mBlocks[i].mbSelected) visit(i);
    }
}

void ChoreResource::ShiftTime(float delta) {
    ControlKeysToEdit().ShiftKeysInRange(-1.0f, 999999.0f, delta);
    for (Block& block : mBlocks) {
        block.mStartTime += delta;
        block.mEndTime += delta;
    }
}

void ChoreResource::ShiftStarts(float delta, bool selectedOnly) {
    ForEachTakenBlock(selectedOnly, [&](int i) { mBlocks[i].mStartTime += delta; });
}

void ChoreResource::ShiftEnds(float delta, bool selectedOnly) {
    ForEachTakenBlock(selectedOnly, [&](int i) { mBlocks[i].mEndTime += delta; });
}

void ChoreResource::MoveStartsWithKeys(float delta, bool selectedOnly) {
    ForEachTakenBlock(selectedOnly, [&](int i) {
        mControlAnimation.ScaleKeysToEnd(mBlocks[i].mStartTime, mBlocks[i].mEndTime, delta);
        mBlocks[i].mStartTime += delta;
    });
}

void ChoreResource::MoveEndsWithKeys(float delta, bool selectedOnly) {
    ForEachTakenBlock(selectedOnly, [&](int i) {
        mControlAnimation.ScaleKeysFromStart(mBlocks[i].mStartTime, mBlocks[i].mEndTime, delta);
        mBlocks[i].mEndTime += delta;
    });
}

void ChoreResource::MoveSelectedBlocks(float delta, const void* valueDelta,
                                       const MetaClassDescription* valueType) {
    ForEachTakenBlock(true, [&](int i) {
        mBlocks[i].mStartTime += delta;
        mBlocks[i].mEndTime += delta;
    });
    ControlKeysToEdit().MoveSelectedKeys(delta, valueDelta, valueType);
}

float ChoreResource::ClampStartMove(float delta, bool selectedOnly) const {
    for (int i = 0; i < mBlocks.GetSize(); ++i) {
        const Block& block = mBlocks[i];
        if (selectedOnly && !block.mbSelected) continue;
        const float length = block.mEndTime - block.mStartTime;
        if (delta > 0.0f && length - delta < kMinEdgeBlock) delta = Shortened(delta, length - kMinEdgeBlock);
        if (delta <= 0.0f) {
            const float previousEnd = i > 0 ? mBlocks[i - 1].mEndTime + kBlockGap : 0.0f;
            if (block.mStartTime + delta < previousEnd)
                delta = Shortened(delta, previousEnd - block.mStartTime + kKeyEpsilon);
        }
    }
    return delta;
}

float ChoreResource::ClampEndMove(float delta, bool selectedOnly) const {
    for (int i = 0; i < mBlocks.GetSize(); ++i) {
        const Block& block = mBlocks[i];
        if (selectedOnly && !block.mbSelected) continue;
        const float length = block.mEndTime - block.mStartTime;
        if (delta < 0.0f && delta + length < kMinEdgeBlock) delta = Shortened(delta, kMinEdgeBlock - length);
        if (delta >= 0.0f) {
            const float limit =
                i + 1 < mBlocks.GetSize() ? mBlocks[i + 1].mStartTime - kBlockGap : GetChoreLength();
            if (block.mEndTime + delta > limit) delta = Shortened(delta, limit - block.mEndTime);
        }
    }
    return delta;
}

// A resource that plays audio cannot be stretched.
float ChoreResource::ClampStartMoveLockAudio(float delta, bool selectedOnly) const {
    if (selectedOnly && GetNumSelectedBlocks() > 0 && !HasNoAudio()) return 0.0f;
    return ClampStartMove(delta, selectedOnly);
}

float ChoreResource::ClampEndMoveLockAudio(float delta, bool selectedOnly) const {
    if (selectedOnly && GetNumSelectedBlocks() > 0 && !HasNoAudio()) return 0.0f;
    return ClampEndMove(delta, selectedOnly);
}

void ChoreResource::ClampSelectedKeyMove(float& delta, void* valueDelta,
                                         const MetaClassDescription* valueType) {
    float low = 0.0f;
    float high = GetChoreLength();
    for (const Block& block : mBlocks) {
        low = std::min(low, block.mStartTime);
        high = std::max(high, block.mEndTime);
    }
    const int count = mBlocks.GetSize();
    for (int i = 0; i < count; ++i) {
        const Block& block = mBlocks[i];
        if (!block.mbSelected) continue;
        if (delta <= 0.0f) {
            if (i > 0 && mBlocks[i - 1].mbSelected) continue;
            const float limit = i > 0 ? mBlocks[i - 1].mEndTime + kBlockGap : 0.0f;
            if (block.mStartTime + delta < limit) {
                delta = Shortened(delta, limit - block.mStartTime - kKeyEpsilon);
                mbMoveClamped = true;
            }
        } else {
            if (i + 1 < count && mBlocks[i + 1].mbSelected) continue;
            const float limit = i + 1 < count ? mBlocks[i + 1].mStartTime - kBlockGap : GetChoreLength();
            if (block.mEndTime + delta > limit) {
                delta = Shortened(delta, limit - block.mEndTime - kKeyEpsilon);
                mbMoveClamped = true;
            }
        }
    }
    DCArray<float> ranges{low, high};
    Chore* chore = mpChore;
    if (chore && chore->GetRespectBlocks()) {
        for (const Block& block : mBlocks) {
            if (block.mbSelected) continue;
            ranges.Append(block.mStartTime);
            ranges.Append(block.mEndTime);
        }
    }
    const float proposed = delta;
    mControlAnimation.ClampSelectedKeyMove(delta, ranges, valueDelta, valueType,
                                           chore && chore->GetMoveKeysPastKeys());
    if (delta != proposed) mbMoveClamped = true;
}

bool ChoreResource::ResizeBlocks(float length, bool selectedOnly) {
    bool whole = true;
    std::vector<int> taken;
    ForEachTakenBlock(selectedOnly, [&](int i) { taken.push_back(i); });
    for (const int i : taken) {
        const float needed = length - (mBlocks[i].mEndTime - mBlocks[i].mStartTime);
        const float allowed = HasNoAudio() || GetNumSelectedBlocks() == 0 ? ClampEndMove(needed, true) : 0.0f;
        MoveEndsWithKeys(allowed, selectedOnly);
        whole &= allowed == needed;
    }
    return whole;
}

void ChoreResource::RetimeRange(float from, float to, float newLength) {
    ControlKeysToEdit().RetimeKeys(from, to, newLength);
    const float oldLength = to - from;
    if (!(oldLength > 0.0f)) return;
    const float d = newLength - oldLength;
    const auto scaled = [&](float edge) { return from + newLength * (edge - from) / oldLength; };
    for (Block& block : mBlocks) {
        const float start = block.mStartTime;
        const float end = block.mEndTime;
        if (end <= from) continue;
        if (start >= to) {
            block.mStartTime += d;
            block.mEndTime += d;
        } else if (start >= from && end <= to) {
            block.mStartTime = scaled(start);
            block.mEndTime = scaled(end);
        } else if (start < from && end > to) {
            block.mEndTime += d;
        } else if (start >= from) {
            block.mStartTime = scaled(start);
            block.mEndTime += d;
        } else {
            block.mEndTime = scaled(end);
        }
    }
}

// A resource without a length cannot loop; it is left as it is. The loops end where a step of the length no
// longer moves the time, far out where floats are coarse, and where the restart would fall after the block's
// end: a block that moves have left a rounding longer than whole loops would otherwise end on a restart, with
// its time back at the start and a key past its end.
void ChoreResource::LoopSelectedBlocks() {
    KeyframedValue<float>* time = FindKeyframedControlValue(kTimeName);
    if (!time || !(mResLength > 0.0f)) return;
    std::vector<KeyframedSample<float>> keys;
    const auto key = [&keys](float at, float value, int tangentMode) {
        KeyframedSample<float>& sample = keys.emplace_back();
        sample.mTime = at;
        sample.mValue = value;
        sample.mTangentMode = tangentMode;
    };
    for (const Block& block : mBlocks) {
        if (!block.mbSelected) continue;
        time->RemoveKeys(block.mStartTime, block.mEndTime);
        keys.clear();
        key(block.mStartTime, 0.0f, eTangentKnot);
        float loopStart = block.mStartTime;
        for (float t = block.mStartTime + mResLength; t + kLoopRestart < block.mEndTime && t > loopStart;
             t += mResLength) {
            key(t, 1.0f, eTangentStepped);
            key(t + kLoopRestart, 0.0f, eTangentKnot);
            loopStart = t;
        }
        key(block.mEndTime, (block.mEndTime - loopStart) / mResLength, eTangentKnot);
        time->SetValues(keys);
    }
}

// A cut so near the end that the second half would end before it starts changes nothing.
void ChoreResource::SplitSelectedBlocks(float time) {
    for (int i = 0; i < mBlocks.GetSize(); ++i) {
        const Block block = mBlocks[i];
        if (!block.mbSelected || block.mStartTime > time || time > block.mEndTime) continue;
        if (time + kBlockGap > block.mEndTime) return;
        mBlocks[i].mEndTime = time;
        Block second = block;
        second.mStartTime = time + kBlockGap;
        mBlocks.Insert(i + 1, second);
        for (const auto& value : mControlAnimation.mValues) {
            auto* curve = dynamic_cast<KeyframedValue<float>*>(value.get());
            if (!curve) continue;
            curve->ComputeValue(time);
            const float v = curve->mValue;
            // A key that fell into the gap would play there: a fade-in key just after the cut would bring
            // the resource in between its two blocks.
            curve->RemoveKeys(time, time + kBlockGap);
            if (curve->GetKind() == kContributionCurve) {
                curve->SetValue(time - 0.0003f, v, eTangentKnot);
                curve->SetValue(time, 0.0f, eTangentKnot);
                curve->SetValue(time + kBlockGap, 0.0f, eTangentKnot);
                curve->SetValue(time + kBlockGap + 0.0003f, v, eTangentKnot);
            } else {
                curve->SetValue(time, v, eTangentKnot);
                curve->SetValue(time + kBlockGap, v, eTangentKnot);
            }
        }
        return;
    }
}

bool ChoreResource::QualifyActiveCameraKeys() {
    auto* cameras = dynamic_cast<KeyframedValue<String>*>(FindControlValue(kActiveCameraKey));
    if (!cameras) return false;
    const String choreName = mpChore ? mpChore->mName : String();
    const String prefix = choreName + ":";
    if (cameras->mSamples.IsEmpty()) Log("{} has an unkeyed active camera.\n", choreName);
    bool changed = false;
    for (auto& sample : cameras->mSamples) {
        String& camera = sample.mValue;
        if (camera.StartsWith(prefix)) continue;
        if (const auto colon = camera.find(':'); colon != String::npos) camera.erase(0, colon + 1);
        camera = prefix + camera;
        changed = true;
    }
    return changed;
}

void ChoreResource::CopyFrom(const ChoreResource& other, bool copyAnimation) {
    if (&other == this) return;
    mpChore = other.mpChore;
    mResName = other.mResName;
    mResLength = other.mResLength;
    mPriority = other.mPriority;
    mFlags = other.mFlags;
    mResourceGroup = other.mResourceGroup;
    mhObject = other.mhObject;
    if (copyAnimation) {
        CopyAnimation(other.mControlAnimation, mControlAnimation);
        mBlocks = other.mBlocks;
    }
    mbNoPose = other.mbNoPose;
    mbEmbedded = other.mbEmbedded;
    mbEnabled = other.mbEnabled;
    mbIsAgentResource = other.mbIsAgentResource;
    mbViewGraphs = other.mbViewGraphs;
    mbViewProperties = other.mbViewProperties;
    mbViewResourceGroups = other.mbViewResourceGroups;
    mAAStatus = other.mAAStatus;
    mResourceProperties.ClearKeys();
    mResourceProperties.ImportKeyValues(other.mResourceProperties);
    mResourceGroupInclude = other.mResourceGroupInclude;
}

}  // namespace kestrune
