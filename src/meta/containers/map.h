// Ordered maps and sets. Reaching an element by position costs a walk from the smallest key.

#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "meta/containers/container_interface.h"

namespace kestrune {

namespace detail {

// The part of the interface that is the same for a map and a set. A negative index reads as 0 but removes
// nothing.
template <class Tree>
class TreeContainer : public Tree, public ContainerInterface {
public:
    using Tree::Tree;

    [[nodiscard]] int GetSize() const final { return static_cast<int>(this->size()); }

    void RemoveElement(int index) final {
        if (index >= 0 && index < GetSize()) this->erase(std::next(this->begin(), index));
    }

protected:
    [[nodiscard]] auto* EntryAt(int index) const {
        index = std::max(index, 0);
        return index < GetSize() ? const_cast<typename Tree::value_type*>(&*std::next(this->begin(), index))
                                 : nullptr;
    }
};

}  // namespace detail

template <class K, class V, class Less = std::less<K>>
class Map final : public detail::TreeContainer<std::map<K, V, Less>> {
public:
    using detail::TreeContainer<std::map<K, V, Less>>::TreeContainer;

    // Null when the key is absent.
    [[nodiscard]] V* Find(const K& key) { return const_cast<V*>(std::as_const(*this).Find(key)); }
    [[nodiscard]] const V* Find(const K& key) const {
        const auto found = this->find(key);
        return found != this->end() ? &found->second : nullptr;
    }

    [[nodiscard]] const MetaClassDescription& GetContainerDataClassDescription() const override {
        return FindTypeOrBlank<V>();
    }
    [[nodiscard]] const MetaClassDescription* GetContainerKeyClassDescription() const override {
        return &FindTypeOrBlank<K>();
    }

    [[nodiscard]] void* GetElement(int index) override {
        auto* entry = this->EntryAt(index);
        return entry ? &entry->second : nullptr;
    }
    [[nodiscard]] const void* GetKey(int index) const override {
        const auto* entry = this->EntryAt(index);
        return entry ? &entry->first : nullptr;
    }

    // Both go by the key alone.
    void AddElement(int index, const void* key, const void* value) override { SetElement(index, key, value); }
    void SetElement(int, const void* key, const void* value) override {
        if (key) (*this)[*static_cast<const K*>(key)] = ContainerInterface::CopyOrDefault<V>(value);
    }
};

template <class T, class Less = std::less<T>>
class Set final : public detail::TreeContainer<std::set<T, Less>> {
public:
    using detail::TreeContainer<std::set<T, Less>>::TreeContainer;

    [[nodiscard]] const MetaClassDescription& GetContainerDataClassDescription() const override {
        return FindTypeOrBlank<T>();
    }

    // Only to be read.
    [[nodiscard]] void* GetElement(int index) override { return this->EntryAt(index); }

    void AddElement(int, const void*, const void* value) override {
        this->insert(ContainerInterface::CopyOrDefault<T>(value));
    }
    void SetElement(int, const void*, const void*) override {}
};

}  // namespace kestrune
