#pragma once

#include <cstddef>

#include "meta/class_description.h"

namespace kestrune {

// Holds one value of any reflected type. The first value fixes the type and the address for good.
class TypedValue {
public:
    static constexpr int kInlineSize = 32;

    TypedValue() = default;
    TypedValue(const TypedValue& other) { Set(other.Get()); }
    TypedValue& operator=(const TypedValue& other) {
        Set(other.Get());
        return *this;
    }
    ~TypedValue();

    // Both halves are null until the first value.
    [[nodiscard]] ObjectRef Get() const { return {mpValue, mpType}; }

    // Besides its own type, an enumeration takes an int, and a script enumeration any other.
    [[nodiscard]] bool Accepts(const MetaClassDescription& type) const;

    // A type without an object stores a default value. On false, the old value stays.
    bool Set(ValueRef value);

private:
    bool Create(ValueRef value);
    void Replace(const void* source);

    const MetaClassDescription* mpType = nullptr;
    void* mpValue = nullptr;
    alignas(std::max_align_t) std::byte mInline[kInlineSize];
};

}  // namespace kestrune
