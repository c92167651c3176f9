// The containers that files and scripts see. They store through the standard library and add an interface
// that works without knowing the element type. Where nothing is stored or handed to a script, use a standard
// container.

#pragma once

#include "meta/class_description.h"

namespace kestrune {

// Elements are addressed by position; in a map or set, that is the order of the keys. Keys and values that
// are passed in have the container's own types, and a null value stands for a default one.
class ContainerInterface {
public:
    // Reports that the container goes (meta/object_gone.h).
    virtual ~ContainerInterface();

    [[nodiscard]] virtual int GetSize() const = 0;
    [[nodiscard]] virtual const MetaClassDescription& GetContainerDataClassDescription() const = 0;

    // Null beyond the end.
    [[nodiscard]] virtual void* GetElement(int index) = 0;
    [[nodiscard]] ObjectRef GetElementRef(int index) {
        return {GetElement(index), &GetContainerDataClassDescription()};
    }

    // The key as text; without keys, the index.
    [[nodiscard]] String GetElementName(int index) const;

    [[nodiscard]] bool IsKeyed() const { return GetContainerKeyClassDescription() != nullptr; }
    [[nodiscard]] virtual const MetaClassDescription* GetContainerKeyClassDescription() const {
        return nullptr;
    }
    [[nodiscard]] virtual const void* GetKey(int /*index*/) const { return nullptr; }

    // These two do nothing to a map or set.
    virtual void Resize(int /*count*/) {}
    virtual void ClearElements() {}

    virtual void RemoveElement(int index) = 0;
    virtual void AddElement(int index, const void* key, const void* value) = 0;
    virtual void SetElement(int index, const void* key, const void* value) = 0;

protected:
    ContainerInterface() = default;
    ContainerInterface(const ContainerInterface&) = default;
    ContainerInterface& operator=(const ContainerInterface&) = default;

    // A type that cannot be copied gives a default value.
    template <class T>
    [[nodiscard]] static T CopyOrDefault([[maybe_unused]] const void* value) {
        if constexpr (std::is_copy_constructible_v<T>) {
            if (value) return *static_cast<const T*>(value);
        }
        return T();
    }
};

KESTRUNE_REFLECT(class, ContainerInterface);

}  // namespace kestrune
