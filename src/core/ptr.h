// Ptr<T> is the pointer of reflected members. For most classes it is a plain pointer that neither owns nor
// watches its object; prefer std::unique_ptr or WeakPtr wherever no stored layout asks for a Ptr.

#pragma once

#include <cstddef>
#include <utility>

namespace kestrune {

// The classes that count their holders through `void ModifyRefCount(int delta)`. They are listed rather than
// detected, so that a file which has only a declaration of one fails to compile instead of skipping the
// count.
template <class T>
inline constexpr bool kCountsReferences = false;
template <>
inline constexpr bool kCountsReferences<class Node> = true;
template <>
inline constexpr bool kCountsReferences<class PlaybackController> = true;

template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(T* object) : mpObject(object) { Count(object, +1); }
    Ptr(const Ptr& other) : Ptr(other.mpObject) {}
    ~Ptr() { Count(std::exchange(mpObject, nullptr), -1); }

    // Takes the new object before it drops the old one, which may own the new one or this very pointer.
    Ptr& operator=(T* object) {
        Count(object, +1);
        Count(std::exchange(mpObject, object), -1);
        return *this;
    }
    Ptr& operator=(const Ptr& other) { return *this = other.mpObject; }

    [[nodiscard]] T* Get() const { return mpObject; }
    operator T*() const { return mpObject; }
    T* operator->() const { return mpObject; }

    // Addresses differ from run to run, so a class that keys a set or map numbers its objects as they are
    // made.
    friend bool operator<(const Ptr& a, const Ptr& b) {
        return b && (!a || a->GetCreationOrder() < b->GetCreationOrder());
    }

private:
    static void Count([[maybe_unused]] T* object, [[maybe_unused]] int delta) {
        if constexpr (kCountsReferences<T>) {
            if (object) object->ModifyRefCount(delta);
        }
    }

    T* mpObject = nullptr;
};

}  // namespace kestrune
