// The descriptions of the containers. Each is stored as a count and then its elements, without blocks;
// reading adds to what the container holds. A failed element fails the whole, but does not stop the others.

#pragma once

#include <algorithm>
#include <iterator>
#include <ranges>

#include "core/linked_list.h"
#include "meta/containers/array.h"
#include "meta/containers/list.h"
#include "meta/containers/map.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"
#include "meta/type_builder.h"

namespace kestrune {

namespace detail {

// Runs an operation on an element; for an entry of a map, on its key and then its value.
template <class T, class Args>
bool Apply(const MetaOperation<Args&>& operation, const T& element, Args& args) {
    return Succeeded(operation(element, args));
}

template <class K, class V, class Args>
bool Apply(const MetaOperation<Args&>& operation, const std::pair<const K, V>& entry, Args& args) {
    const bool keyDone = Apply(operation, entry.first, args);
    return Apply(operation, entry.second, args) && keyDone;
}

template <class Container, class Args>
bool ApplyToAll(const MetaOperation<Args&>& operation, const Container& container, Args& args) {
    bool ok = true;
    for (const auto& element : container) ok &= Apply(operation, element, args);
    return ok;
}

template <class T>
bool ReadElement(DArray<T>& array, MetaStream& stream) {
    return Apply(Meta::Serialize, array.Append(), stream);
}

template <class T>
bool ReadElement(List<T>& list, MetaStream& stream) {
    return Apply(Meta::Serialize, list.emplace_back(), stream);
}

template <class T, class Less>
bool ReadElement(Set<T, Less>& set, MetaStream& stream) {
    T element{};
    const bool ok = Apply(Meta::Serialize, element, stream);
    set.insert(std::move(element));
    return ok;
}

template <class K, class V, class Less>
bool ReadElement(Map<K, V, Less>& map, MetaStream& stream) {
    K key{};
    const bool keyDone = Apply(Meta::Serialize, key, stream);
    return Apply(Meta::Serialize, map[key], stream) && keyDone;
}

// Room for the elements to come, but never for much more than the stream could fill.
template <class T>
void Reserve(DArray<T>& array, int count, const MetaStream& stream) {
    constexpr std::size_t kMaxGrowthInMemory = 4;
    array.GrowCapacity(static_cast<int>(
        std::min<std::size_t>(count, stream.GetRemaining() * kMaxGrowthInMemory / sizeof(T))));
}

template <class Container>
bool SerializeElements(Container& container, MetaStream& stream) {
    int count = static_cast<int>(std::ranges::distance(container));
    stream.SerializeRaw(count);
    if (stream.IsWriting()) return ApplyToAll(Meta::Serialize, container, stream);
    if (!stream.Require(count >= 0, "A count is negative.")) return false;
    if constexpr (requires { container.GrowCapacity(count); }) Reserve(container, count, stream);

    bool ok = true;
    const int start = stream.GetPosition();
    for (int i = 0; i < count && !stream.HasFailed(); ++i) {
        ok &= ReadElement(container, stream);
        // Only the first element shows whether this kind takes any bytes at all.
        if (i == 0)
            stream.CheckCount(count - 1, stream.GetPosition() != start,
                              sizeof(std::ranges::range_value_t<Container>));
    }
    return ok && !stream.HasFailed();
}

template <class Container>
bool AddElementsToState(const Container& container, Meta::ObjectStateArgs& args) {
    return ApplyToAll(Meta::ObjectState, container, args);
}

template <class T>
void CompareArrays(const DCArray<T>& array, Meta::EquivalenceArgs& args) {
    const auto areEquivalent = [](const T& a, const T& b) { return Meta::AreEquivalent(RefTo(a), RefTo(b)); };
    args.mResult =
        std::ranges::equal(array, *static_cast<const DCArray<T>*>(args.mpCompareTo), areEquivalent);
}

// The size and capacity are never stored, but count in the version CRC of every type that holds an array.
template <class Array>
void DescribeArray(TypeBuilder<Array>& type) {
    RegisterTypes<typename Array::value_type>();
    type.template MemberWithoutStorage<int>("mSize").template MemberWithoutStorage<int>("mCapacity");
    type.On(Meta::Serialize, SerializeElements<Array>).On(Meta::ObjectState, AddElementsToState<Array>);
}

template <class Container>
void DescribeInterface(TypeBuilder<Container>& type) {
    type.AddFlags(ClassFlag::kContainer)
        .template Base<ContainerInterface>()
        .On(Meta::AddToPanel, Meta::DoNothing);
}

}  // namespace detail

template <class T>
String TypeName(TypeTag<DArray<T>>) {
    return Meta::TemplateName("class DArray", {Meta::NameOf<T>()});
}

template <class T>
void Describe(TypeBuilder<DArray<T>>& type) {
    detail::DescribeArray(type);
}

template <class T>
String TypeName(TypeTag<DCArray<T>>) {
    return Meta::TemplateName("class DCArray", {Meta::NameOf<T>()});
}

// An array has no text form: it prints as nothing, and any text empties it.
template <class T>
void Describe(TypeBuilder<DCArray<T>>& type) {
    detail::DescribeInterface(type);
    detail::DescribeArray(type);
    type.On(Meta::Equivalence, detail::CompareArrays<T>)
        .On(Meta::FromString, [](DCArray<T>& array, const String&) { array.ClearElements(); })
        .On(Meta::ToString, Meta::DoNothing);
}

template <class T, int N>
String TypeName(TypeTag<SArray<T, N>>) {
    return Meta::TemplateName("class SArray", {Meta::NameOf<T>(), String(N)});
}

template <class T, int N>
void Describe(TypeBuilder<SArray<T, N>>& type) {
    RegisterTypes<T>();
    type.On(Meta::Serialize, [](SArray<T, N>& array, MetaStream& stream) {
        return detail::ApplyToAll(Meta::Serialize, array, stream);
    });
}

template <class T>
String TypeName(TypeTag<std::less<T>>) {
    return Meta::TemplateName("struct std::less", {Meta::NameOf<T>()});
}

template <class K, class V, class Less>
String TypeName(TypeTag<Map<K, V, Less>>) {
    return Meta::TemplateName("class Map", {Meta::NameOf<K>(), Meta::NameOf<V>(), Meta::NameOf<Less>()});
}

template <class K, class V, class Less>
void Describe(TypeBuilder<Map<K, V, Less>>& type) {
    using Self = Map<K, V, Less>;
    RegisterTypes<K, V>();
    detail::DescribeInterface(type);
    type.On(Meta::Serialize, detail::SerializeElements<Self>)
        .On(Meta::ObjectState, detail::AddElementsToState<Self>);
}

template <class T, class Less>
String TypeName(TypeTag<Set<T, Less>>) {
    return Meta::TemplateName("class Set", {Meta::NameOf<T>(), Meta::NameOf<Less>()});
}

// A set adds nothing to an object state.
template <class T, class Less>
void Describe(TypeBuilder<Set<T, Less>>& type) {
    RegisterTypes<T>();
    detail::DescribeInterface(type);
    type.On(Meta::Serialize, detail::SerializeElements<Set<T, Less>>);
}

template <class T>
String TypeName(TypeTag<List<T>>) {
    return Meta::TemplateName("class List", {Meta::NameOf<T>()});
}

template <class T>
void Describe(TypeBuilder<List<T>>& type) {
    RegisterTypes<T>();
    type.On(Meta::Serialize, detail::SerializeElements<List<T>>)
        .On(Meta::ObjectState, detail::AddElementsToState<List<T>>);
}

template <class T, int N>
String TypeName(TypeTag<LinkedList<T, N>>) {
    return Meta::TemplateName("class LinkedList", {Meta::NameOf<T>(), String(N)});
}

template <class T, int N>
void Describe(TypeBuilder<LinkedList<T, N>>& type) {
    RegisterTypes<T>();
    type.AddFlags(ClassFlag::kNotSerialized)
        .On(Meta::ObjectState, detail::AddElementsToState<LinkedList<T, N>>);
}

}  // namespace kestrune
