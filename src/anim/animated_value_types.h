// The animation layer's types, and the two operations through which a value type makes keyframed values and
// mixers of itself. A type without them can be neither keyframed nor mixed.

#pragma once

#include <memory>

#include "anim/animated_value.h"
#include "meta/enum.h"
#include "meta/operation.h"

namespace kestrune {

namespace Meta {

// Called on the value type, with or without a value; the caller owns what it receives.
inline constexpr MetaOperation<AnimationValueInterfaceBase*&> CreateKeyFramedValue{
    MetaOperationId::CreateKeyFramedValue, MetaResult::eFailed};
inline constexpr MetaOperation<AnimationValueInterfaceBase*&> CreateAnimMixer{
    MetaOperationId::CreateAnimMixer, MetaResult::eFailed};

}  // namespace Meta

// Null when the type cannot be keyframed. An enumeration's track holds its number; given a value of one, the
// track starts with it as a key at time 0.
[[nodiscard]] std::unique_ptr<AnimationValueInterfaceBase> CreateKeyframedValue(
    const MetaClassDescription& type, const void* value = nullptr);
// Null when the type cannot be mixed.
[[nodiscard]] std::unique_ptr<AnimationValueInterfaceBase> CreateMixer(const MetaClassDescription& type);

// After RegisterPropertyTypes. Also gives every enumeration its tracks and mixers: those described so far,
// and those that higher layers describe later.
void RegisterAnimationTypes();

// For a type that a script defines: its values are ScriptEnum values, compared, converted, keyframed and
// mixed as texts. It gives ScriptEnum itself the same operations.
void InstallScriptEnumValueOperations(const MetaClassDescription& type);

// Defines the enumeration "ScriptEnum:..." of that name, or defines it afresh, with those texts and the
// operations above. Values that files held of it before are then of this type.
void DefineScriptEnum(const String& name, std::vector<MetaNamedValue> values);

}  // namespace kestrune
