// A named set of animated values with a length: bone tracks, the motion of an agent's node, mesh and texture
// tracks and property keys. The ".anm" resource, and the base of the run-time objects that collect values the
// same way. Playing never changes an animation, and one may play under several controllers at once.
//
// An animation owns its values. It cannot be copied; TakeOver moves the values of another one.

#pragma once

#include <memory>
#include <vector>

#include "anim/animated_value.h"
#include "core/flags.h"
#include "core/math/quaternion.h"
#include "resource/handle_object_info.h"

namespace kestrune {

class Animation {
public:
    Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;
    virtual ~Animation() = default;

    // Takes the other's name, length and values, and leaves it without values.
    void TakeOver(Animation& other);
    // Deletes the values; the name, flags and version stay.
    void Clear();
    AnimationValueInterfaceBase& AddValue(std::unique_ptr<AnimationValueInterfaceBase> value);

    // The first value of that name, and of that value type and kind where they are given.
    [[nodiscard]] AnimationValueInterfaceBase* FindAnimatedValue(
        Symbol name, const MetaClassDescription* valueType = nullptr, int kind = 0) const;
    [[nodiscard]] AnimationValueInterfaceBase* FindVector3Value(Symbol name, int kind = 0) const;
    [[nodiscard]] AnimationValueInterfaceBase* FindQuaternionValue(Symbol name, int kind = 0) const;
    // Deletes the value and clears the pointer; a value of another animation is left alone.
    bool RemoveAnimatedValue(AnimationValueInterfaceBase*& value);
    // False when the old name is absent or the new one is taken.
    bool RenameAnimatedValue(Symbol oldName, Symbol newName);

    // These shorten the name to what follows its last ':' and then its last '|'. "absoluteNode" and, for
    // positions, "relativeNode" move the agent's node. False, with nothing added, at a time that is no finite
    // number.
    bool AddPositionKey(String& name, const Vector3& value, float time, int tangentMode);
    bool AddQuaternionKey(String& name, Quaternion value, float time, int tangentMode);
    // A key of a property, of the named type, from its text. A "d3dtx" name keys a texture track of a mesh
    // and is cut at its first ':'. False, with nothing added, when the type is unknown, cannot be keyframed,
    // or the text does not convert, or when the time is no finite number.
    bool AddPropertyKey(String& keyName, const String& typeName, float time, const String& valueText,
                        int tangentMode);

    // Moves the earliest key to time 0 and sets the length to the span of the keyframed values' keys; removes
    // node motion that stays at the origin; turns "relativeNode" positions into velocities, each time it is
    // called.
    void Finalize();
    static constexpr float kFinalizeStart = 100000.0f;
    // True when any value was converted.
    bool Homogenize(const Handle<Skeleton>& skeleton);
    // Puts a keyframed copy in the place of every packed track.
    void Uncompress();

    // Editing of every value
    void SelectKeys(float from, float to, bool selected);
    void ClampSelectedKeyMove(float& timeDelta, const DCArray<float>& ranges, void* valueDelta,
                              const MetaClassDescription* valueType, bool keysMayPassKeys);
    void MoveSelectedKeys(float timeDelta, const void* valueDelta, const MetaClassDescription* valueType);
    void RemoveKeys(float from, float to);
    void ShiftKeysInRange(float from, float to, float delta);
    void EditKeys(float& timeDelta, const DCArray<float>& ranges, void* valueDelta,
                  const MetaClassDescription* valueType, bool keysMayPassKeys);
    void ScaleKeysToEnd(float from, float to, float delta);
    void ScaleKeysFromStart(float from, float to, float delta);
    void RetimeKeys(float from, float to, float newLength);
    // Of every keyframed value that is no bone track.
    void SetAllTangentModes(bool knot);

    [[nodiscard]] bool HasFewerThanTwoKeys() const;
    [[nodiscard]] bool IsEmpty() const;

    // Null for an animation that never entered the cache.
    [[nodiscard]] HandleObjectInfo* GetHandleObjectInfo() const { return mpRecord; }

    int mVersion = 0;
    Flags mFlags;
    Symbol mName;
    float mLength = 0.0f;
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mValues;

private:
    friend void Describe(TypeBuilder<Animation>& type);
    friend bool SerializeAnimation(Animation& animation, MetaStream& stream);

    template <class T>
    bool AddNodeKey(String& name, const T& value, float time, int tangentMode, bool isNode);

    HandleObjectInfo* mpRecord = nullptr;
};

KESTRUNE_REFLECT(class, Animation);

// The length operation of an animation, which the procedural animations share.
inline void GetAnimationLength(const Animation& animation, float& length) {
    length = animation.mLength;
}

// The value's replacement under the compression protocol: the answer of GetCompressed or GetUncompressed
// takes the value's place, and the old value is deleted, unless the answer is the value itself.
void ReplaceValue(std::unique_ptr<AnimationValueInterfaceBase>& value, AnimationValueInterfaceBase* answer);

// The names of an animation's values that move its agent's root: placed in the world, or moved relative to
// where the agent stood.
inline constexpr Symbol kAbsoluteNodeName{"absoluteNode"};
inline constexpr Symbol kRelativeNodeName{"relativeNode"};
}  // namespace kestrune
