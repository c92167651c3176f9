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

}  // namespace Meta

template <class T>
void DescribeEnum(TypeBuilder<T>& type, std::vector<MetaNamedValue> values) {
    type.AddFlags(ClassFlag::kEnum | ClassFlag::kEditorHidden).template RepresentedAs<int>();
    type.Member("mVal", &T::mVal).Values(std::move(values)).template Base<EnumBase>();
    type.On(Meta::ConvertFrom, Meta::EnumConvertFrom)
        .On(Meta::FromString, Meta::EnumFromString)
        .On(Meta::ToString, Meta::EnumToString);
}

}  // namespace kestrune
