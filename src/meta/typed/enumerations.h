#pragma once

#include "meta/enum.h"
#include "meta/operations.h"
#include "meta/type_builder.h"

namespace kestrune {

namespace Meta {

MetaResult EnumConvertFrom(ObjectRef self, ValueRef source);

// Names match exactly. A name or a number that is not listed is reported and changes nothing.
bool EnumFromString(ObjectRef self, const String& text);
bool EnumToString(ObjectRef self, String& text);

// What a higher layer installs on every enumeration wrapper, also on those that layers above it describe
// later: the animation layer's keyframed values and mixers.
using EnumOperationsInstaller = void (*)(const MetaClassDescription& type);
void SetEnumOperationsInstaller(EnumOperationsInstaller installer);
void InstallEnumOperations(const MetaClassDescription& type);

}  // namespace Meta

template <class T>
void DescribeEnum(TypeBuilder<T>& type, std::vector<MetaNamedValue> values) {
    type.AddFlags(ClassFlag::kEnum | ClassFlag::kEditorHidden).template RepresentedAs<int>();
    type.Member("mVal", &T::mVal).Values(std::move(values)).template Base<EnumBase>();
    type.On(Meta::ConvertFrom, Meta::EnumConvertFrom)
        .On(Meta::FromString, Meta::EnumFromString)
        .On(Meta::ToString, Meta::EnumToString);
    Meta::InstallEnumOperations(type.GetDescription());
}

}  // namespace kestrune
