// The descriptions of pointers. They need only the name of what they point at.

#pragma once

#include "core/ptr.h"
#include "core/weak_ptr.h"
#include "meta/operations.h"
#include "meta/type_builder.h"

namespace kestrune {

template <class T>
String TypeName(TypeTag<Ptr<T>>) {
    return Meta::TemplateName("class Ptr", {Meta::NameOf<T>()});
}

// Never stored: an array of them is its count alone, and a map of them its keys.
template <class T>
void Describe(TypeBuilder<Ptr<T>>& type) {
    type.AddFlags(ClassFlag::kNotSerialized).On(Meta::AddToPanel, Meta::DoNothing);
}

template <class T, int N>
String TypeName(TypeTag<WeakPtr<T, N>>) {
    return Meta::TemplateName("class WeakPtr", {Meta::NameOf<T>(), String(N)});
}

template <class T, int N>
void Describe(TypeBuilder<WeakPtr<T, N>>& type) {
    type.Member("mWeakPointerID", &WeakPtr<T, N>::mWeakPointerID);
}

}  // namespace kestrune
