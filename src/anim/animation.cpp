#include "anim/animation.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "anim/animated_value_types.h"
#include "anim/keyframed_value.h"
#include "core/console.h"
#include "meta/describe.h"
#include "resource/handle_types.h"

namespace kestrune {
namespace {

// "Agent:bone|Root" names the value "Root".
void RemoveQualifiers(String& name) {
    for (const char separator : {':', '|'}) {
        const std::size_t at = name.rfind(separator);
        if (at != String::npos) name.erase(0, at + 1);
    }
}

// The kind of a key of a mesh's texture: the last of these words in the name decides.
int GetTextureKind(std::string_view name) {
    constexpr std::pair<std::string_view, int> kWords[] = {
        {"Move U", AnimationValueInterfaceBase::kTextureMoveU},
        {"Move V", AnimationValueInterfaceBase::kTextureMoveV},
        {"Scale U", AnimationValueInterfaceBase::kTextureScaleU},
        {"Scale V", AnimationValueInterfaceBase::kTextureScaleV},
        {"Rotate", AnimationValueInterfaceBase::kTextureRotate},
        {"Override", AnimationValueInterfaceBase::kTextureOverride},
        {"Visible", AnimationValueInterfaceBase::kTextureVisible},
    };
    int kind = AnimationValueInterfaceBase::kProperty;
    for (const auto& [word, wordKind] : kWords) {
        if (name.find(word) != std::string_view::npos) kind = wordKind;
    }
    return kind;
}

// Whether every keyframed "absoluteNode" key stays at the origin without turning; packed tracks are not
// asked.
bool IsNodeMotionStill(const Animation& animation) {
    for (const auto& value : animation.mValues) {
        if (value->mName != kAbsoluteNodeName) continue;
        if (const auto* positions = dynamic_cast<const KeyframedValue<Vector3>*>(value.get())) {
            for (const auto& key : positions->mSamples) {
                if (key.mValue.LengthSquared() >= 1e-8f) return false;
            }
        }
        if (const auto* rotations = dynamic_cast<const KeyframedValue<Quaternion>*>(value.get())) {
            for (const auto& key : rotations->mSamples) {
                if (key.mValue != Quaternion{}) return false;
            }
        }
    }
    return true;
}

// A pair of keys at one time gives no velocity.
void ConvertToVelocities(KeyframedValue<Vector3>& positions) {
    auto& keys = positions.mSamples;
    const int count = keys.GetSize();
    for (int j = 0; j + 1 < count; ++j) {
        const float gap = keys[j + 1].mTime - keys[j].mTime;
        keys[j].mValue = gap != 0.0f ? (keys[j + 1].mValue - keys[j].mValue) * (1.0f / gap) : Vector3{};
    }
    keys[count - 1].mValue = keys[count - 2].mValue;
}

template <class Visit>
void ForEachValue(Animation& animation, Visit visit) {
    for (const auto& value : animation.mValues) visit(*value);
}

// The text after the last path separator.
String GetBareFileName(const String& path) {
    const std::size_t at = path.find_last_of("\\/");
    return at == String::npos ? path : String(path.substr(at + 1));
}

bool WriteValues(Animation& animation, MetaStream& stream) {
    std::map<UInt64, std::pair<const MetaClassDescription*, std::vector<ObjectRef>>> groups;
    int count = 0;
    for (const auto& value : animation.mValues) {
        const ObjectRef object = value->GetObjectRef();
        if (!stream.Require(object.mpType, "An animated value has no registered class.")) return false;
        auto& group = groups[object.mpType->GetTypeSymbol().mCrc64];
        group.first = object.mpType;
        group.second.push_back(object);
        ++count;
    }
    int groupCount = static_cast<int>(groups.size());
    stream.SerializeRaw(count);
    stream.SerializeRaw(groupCount);
    bool ok = true;
    for (auto& [crc, group] : groups) {
        Symbol type = group.first->GetTypeSymbol();
        Meta::Serialize(type, stream);
        int size = static_cast<int>(group.second.size());
        stream.SerializeRaw(size);
        for (const ObjectRef& object : group.second) ok &= Succeeded(Meta::Serialize(object, stream));
    }
    return ok;
}

// A group whose class is unknown cannot be skipped, since a value's length is not stored: it fails the load.
bool ReadValues(Animation& animation, MetaStream& stream) {
    int count = 0, groupCount = 0;
    stream.SerializeRaw(count);
    stream.SerializeRaw(groupCount);
    if (!stream.Require(count >= 0 && groupCount >= 0, "A count is negative.")) return false;
    // A value may take no bytes at all.
    if (!stream.CheckCount(count, 0) || !stream.CheckCount(groupCount, 4 + 4)) return false;
    animation.mValues.reserve(animation.mValues.size() + count);
    const MetaClassDescription* valueBase = FindType<AnimationValueInterfaceBase>();
    bool ok = true;
    // In 64 bits: a group may count up to the largest int, and a sum that wrapped would pass the test below.
    std::int64_t total = 0;
    for (int group = 0; group < groupCount && !stream.HasFailed(); ++group) {
        const MetaClassDescription* type = nullptr;
        if (animation.mVersion != 0) {
            Symbol name;
            Meta::Serialize(name, stream);
            type = MetaClassDescription::FindBySymbol(name);
        } else {
            String name;
            stream.SerializeString(name);
            type = Meta::FindTypeByStoredName(name);
        }
        int size = 0;
        stream.SerializeRaw(size);
        total += std::max(size, 0);
        if (!stream.Require(type, "An animated value's class is not registered.") ||
            !stream.Require(size >= 0 && total <= count, "The value counts of the groups are wrong.")) {
            return false;
        }
        const int start = stream.GetPosition();
        for (int i = 0; i < size && !stream.HasFailed(); ++i) {
            OwnedObject object = stream.NewObject(*type);
            void* base = object ? type->CastToBase(object.get(), valueBase) : nullptr;
            if (!stream.Require(base, "An animated value's class is no animated value.")) return false;
            ok &= Succeeded(Meta::Serialize(ObjectRef{object.get(), type}, stream));
            object.release();
            animation.mValues.emplace_back(static_cast<AnimationValueInterfaceBase*>(base));
            // Only the first value shows whether its class takes any bytes at all.
            if (i == 0) stream.CheckCount(size - 1, stream.GetPosition() != start, type->GetSize());
        }
    }
    stream.Require(total == count, "The value counts of the groups are wrong.");
    return ok;
}

}  // namespace

void ReplaceValue(std::unique_ptr<AnimationValueInterfaceBase>& value, AnimationValueInterfaceBase* answer) {
    if (answer && answer != value.get()) value.reset(answer);
}

void Animation::TakeOver(Animation& other) {
    if (&other == this) return;
    Clear();
    mName = other.mName;
    mLength = other.mLength;
    mValues = std::move(other.mValues);
    other.mValues.clear();
}

void Animation::Clear() {
    mValues.clear();
    mLength = 0.0f;
}

AnimationValueInterfaceBase& Animation::AddValue(std::unique_ptr<AnimationValueInterfaceBase> value) {
    return *mValues.emplace_back(std::move(value));
}

AnimationValueInterfaceBase* Animation::FindAnimatedValue(Symbol name, const MetaClassDescription* valueType,
                                                          int kind) const {
    for (const auto& value : mValues) {
        if (value->mName != name) continue;
        if (valueType && value->GetValueClassDescription() != valueType) continue;
        if (kind != 0 && static_cast<std::int8_t>(value->GetKind()) != kind) continue;
        return value.get();
    }
    return nullptr;
}

AnimationValueInterfaceBase* Animation::FindVector3Value(Symbol name, int kind) const {
    return FindAnimatedValue(name, FindType<Vector3>(), kind);
}

AnimationValueInterfaceBase* Animation::FindQuaternionValue(Symbol name, int kind) const {
    return FindAnimatedValue(name, FindType<Quaternion>(), kind);
}

bool Animation::RemoveAnimatedValue(AnimationValueInterfaceBase*& value) {
    const auto found = std::ranges::find(mValues, value, &std::unique_ptr<AnimationValueInterfaceBase>::get);
    if (found == mValues.end()) return false;
    mValues.erase(found);
    value = nullptr;
    return true;
}

bool Animation::RenameAnimatedValue(Symbol oldName, Symbol newName) {
    AnimationValueInterfaceBase* value = FindAnimatedValue(oldName);
    if (!value || FindAnimatedValue(newName)) return false;
    value->mName = newName;
    return true;
}

// A packed track of the name gives way to its keyframed copy, which takes the key.
template <class T>
bool Animation::AddNodeKey(String& name, const T& value, float time, int tangentMode, bool isNode) {
    if (!std::isfinite(time)) return false;
    const Symbol symbol(name);
    for (auto& existing : mValues) {
        if (existing->mName != symbol || existing->GetValueClassDescription() != FindType<T>()) continue;
        ReplaceValue(existing, existing->GetUncompressed());
        auto* keyframed = dynamic_cast<KeyframedValue<T>*>(existing.get());
        if (!keyframed) return false;
        keyframed->SetValue(time, value, tangentMode);
        return true;
    }
    auto track = std::make_unique<KeyframedValue<T>>();
    track->mName = symbol;
    if (isNode) track->SetKind(AnimationValueInterfaceBase::kNode);
    track->SetValue(time, value, tangentMode);
    mValues.push_back(std::move(track));
    return true;
}

bool Animation::AddPositionKey(String& name, const Vector3& value, float time, int tangentMode) {
    RemoveQualifiers(name);
    const bool isNode = Symbol(name) == kAbsoluteNodeName || Symbol(name) == kRelativeNodeName;
    return AddNodeKey(name, value, time, tangentMode, isNode);
}

// A rotation named "relativeNode" keeps no kind.
bool Animation::AddQuaternionKey(String& name, Quaternion value, float time, int tangentMode) {
    value.Normalize();
    RemoveQualifiers(name);
    return AddNodeKey(name, value, time, tangentMode, Symbol(name) == kAbsoluteNodeName);
}

bool Animation::AddPropertyKey(String& keyName, const String& typeName, float time, const String& valueText,
                               int tangentMode) {
    const MetaClassDescription* type = MetaClassDescription::FindBySymbol(typeName);
    if (!type) type = MetaClassDescription::FindBySymbol("class " + typeName);
    if (!type) {
        Log("Animation::AddPropertyKey: Can't create animation key of type \"{}\".\n", typeName);
        return false;
    }
    std::uint32_t flags = AnimationValueInterfaceBase::kPropertyValue;
    int kind = AnimationValueInterfaceBase::kProperty;
    if (keyName.Contains("d3dtx")) {
        flags = 0;
        kind = GetTextureKind(keyName);
        if (const std::size_t colon = keyName.find(':'); colon != String::npos) keyName.erase(colon);
    }

    // The track may be of another type than the key, as an enumeration's is of int.
    std::unique_ptr<AnimationValueInterfaceBase> track = CreateKeyframedValue(*type);
    const OwnedObject value = type->New();
    if (!std::isfinite(time) || !track || !value ||
        Meta::FromString(ObjectRef{value.get(), type}, valueText) == MetaResult::eFailed)
        return false;

    const Symbol name(keyName);
    AnimationValueInterfaceBase* target = FindAnimatedValue(name, track->GetValueClassDescription(), kind);
    if (!target) {
        track->mName = name;
        track->AddFlags(flags);
        track->SetKind(kind);
        target = mValues.emplace_back(std::move(track)).get();
    } else {
        // A packed track takes no keys, so it gives way to its keyframed copy, as a node's does.
        auto& slot = *std::ranges::find(mValues, target, &std::unique_ptr<AnimationValueInterfaceBase>::get);
        ReplaceValue(slot, target->GetUncompressed());
        target = slot.get();
    }
    target->SetValue(value.get(), type, time, tangentMode);
    return true;
}

// The length runs from the earliest key to the latest, or to time 0 when that comes later. Values without
// keys answer times beyond every key, and compressed tracks keep their times to themselves, so neither
// counts. The keys move so that the earliest comes to 0; without any, nothing moves, so that no compressed
// track is thrown that far.
void Animation::Finalize() {
    float start = kFinalizeStart, end = 0.0f;
    for (const auto& value : mValues) {
        start = Min(start, value->GetMinTime());
        end = Max(end, value->GetMaxTime());
    }
    const bool anyKeys = start <= end;
    if (anyKeys) {
        ForEachValue(*this, [&](AnimationValueInterfaceBase& value) { value.OffsetKeyTimes(-start); });
    }
    mLength = anyKeys ? end - start : 0.0f;

    if (IsNodeMotionStill(*this)) {
        std::erase_if(mValues, [](const auto& value) { return value->mName == kAbsoluteNodeName; });
    }
    std::erase_if(mValues, [](const auto& value) {
        auto* positions = dynamic_cast<KeyframedValue<Vector3>*>(value.get());
        if (value->mName != kRelativeNodeName || !positions) return false;
        if (positions->mSamples.GetSize() == 1) return true;
        if (positions->mSamples.GetSize() >= 2) ConvertToVelocities(*positions);
        return false;
    });
}

bool Animation::Homogenize(const Handle<Skeleton>& skeleton) {
    bool any = false;
    ForEachValue(*this, [&](AnimationValueInterfaceBase& value) { any |= value.Homogenize(skeleton); });
    return any;
}

void Animation::Uncompress() {
    for (auto& value : mValues) ReplaceValue(value, value->GetUncompressed());
}

void Animation::SelectKeys(float from, float to, bool selected) {
    ForEachValue(*this, [&](AnimationValueInterfaceBase& value) { value.SelectKeys(from, to, selected); });
}

void Animation::ClampSelectedKeyMove(float& timeDelta, const DCArray<float>& ranges, void* valueDelta,
                                     const MetaClassDescription* valueType, bool keysMayPassKeys) {
    ForEachValue(*this, [&](AnimationValueInterfaceBase& value) {
        value.ClampSelectedKeyMove(timeDelta, ranges, valueDelta, valueType, keysMayPassKeys);
    });
}

void Animation::MoveSelectedKeys(float timeDelta, const void* valueDelta,
                                 const MetaClassDescription* valueType) {
    ForEachValue(*this, [&](AnimationValueInterfaceBase& value) {
        value.MoveSelectedKeys(timeDelta, valueDelta, valueType);
    });
}

void Animation::RemoveKeys(float from, float to) {
    ForEachValue(*this, [&](AnimationValueInterfaceBase& value) { value.RemoveKeys(from, to); });
}

void Animation::ShiftKeysInRange(float from, float to, float delta) {
    ForEachValue(*this, [&](AnimationValueInterfaceBase& value) { value.ShiftKeysInRange(from, to, delta); });
}

void Animation::EditKeys(float& timeDelta, const DCArray<float>& ranges, void* valueDelta,
                         const MetaClassDescription* valueType, bool keysMayPassKeys) {
    ForEachValue(*this, [&](AnimationValueInterfaceBase& value) {
        value.EditKeys(timeDelta, ranges, valueDelta, valueType, keysMayPassKeys);
    });
}

void Animation::ScaleKeysToEnd(float from, float to, float delta) {
    ForEachValue(*this, [&](AnimationValueInterfaceBase& value) { value.ScaleKeysToEnd(from, to, delta); });
}

void Animation::ScaleKeysFromStart(float from, float to, float delta) {
    ForEachValue(*this,
                 [&](AnimationValueInterfaceBase& value) { value.ScaleKeysFromStart(from, to, delta); });
}

void Animation::RetimeKeys(float from, float to, float newLength) {
    ForEachValue(*this, [&](AnimationValueInterfaceBase& value) { value.RetimeKeys(from, to, newLength); });
}

void Animation::SetAllTangentModes(bool knot) {
    ForEachValue(*this, [&](AnimationValueInterfaceBase& value) {
        auto* keyframed = dynamic_cast<KeyframedValueInterface*>(&value);
        if (!keyframed || value.GetKind() == AnimationValueInterfaceBase::kBone) return;
        for (int i = 0; i < keyframed->GetNumSamples(); ++i) {
            keyframed->SetSampleTangentMode(i, knot ? eTangentKnot : eTangentStepped);
        }
    });
}

bool Animation::HasFewerThanTwoKeys() const {
    return std::ranges::all_of(mValues, [](const auto& value) { return value->HasFewerThanTwoKeys(); });
}

bool Animation::IsEmpty() const {
    return std::ranges::all_of(mValues, [](const auto& value) { return value->IsEmpty(); });
}

// The members, then a block of the values grouped by class in unsigned order of their type symbols. An
// animation without a name takes that of its file.
bool SerializeAnimation(Animation& animation, MetaStream& stream) {
    if (stream.IsWriting()) animation.mVersion = 1;
    bool ok = Succeeded(Meta::Serialize.Default(animation, stream));
    {
        const MetaStream::Block block(stream);
        ok &= stream.IsWriting() ? WriteValues(animation, stream) : ReadValues(animation, stream);
    }
    if (animation.mName.IsEmpty()) animation.mName = Symbol(GetBareFileName(stream.GetFileName()));
    return ok && !stream.HasFailed();
}

void Describe(TypeBuilder<Animation>& type) {
    type.Resource("anm", "Animation File")
        .Member("mVersion", &Animation::mVersion)
        .Member("mFlags", &Animation::mFlags)
        .Member("mName", &Animation::mName)
        .Member("mLength", &Animation::mLength)
        .MemberWithoutStorage<DCArray<Ptr<AnimationValueInterfaceBase>>>("mValues",
                                                                         MemberFlag::kNotSerialized);
    type.On(Meta::AddToCache,
            [](Animation& animation, HandleObjectInfo& record) { animation.mpRecord = &record; })
        .On(Meta::GetLength, GetAnimationLength)
        .On(Meta::SetObjectName,
            [](Animation& animation, const String& name) { animation.mName = Symbol(name); })
        .On(Meta::PrepareToArchive, Meta::DoNothing)
        .On(Meta::Serialize, SerializeAnimation);
    type.On(Meta::ObjectState, [](Animation& animation, Meta::ObjectStateArgs& args) {
        bool ok = Succeeded(Meta::ObjectState.Default(animation, args));
        for (const auto& value : animation.mValues)
            ok &= Succeeded(Meta::ObjectState(value->GetObjectRef(), args));
        return ok;
    });
}

}  // namespace kestrune
