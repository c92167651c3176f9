#pragma once

#include <memory>
#include <vector>

#include "meta/class_description.h"

namespace kestrune {

// Lets other layers hang their objects on a host that does not know their types. Each is found again by its
// exact type and a name, and is deleted with the host, newest first. A copy starts without any.
class ObjOwner {
public:
    ObjOwner() = default;
    ObjOwner(const ObjOwner&) {}
    ObjOwner& operator=(const ObjOwner&) { return *this; }
    virtual ~ObjOwner() { DeleteObjects(); }

    template <class T>
    T* AddObject(std::unique_ptr<T> object, Symbol name = {}) {
        T* added = object.get();
        mEntries.push_back(
            {name, KindOf<T>(), {object.release(), [](void* owned) { delete static_cast<T*>(owned); }}});
        return added;
    }

    // The oldest of that type and name, or null. T may be incomplete.
    template <class T>
    [[nodiscard]] T* GetObject(Symbol name = {}) const {
        const auto entry = Find(KindOf<T>(), name);
        return entry != mEntries.end() ? static_cast<T*>(entry->mpObject.get()) : nullptr;
    }

    template <class T>
    T& GetOrCreateObject(Symbol name = {}) {
        T* object = GetObject<T>(name);
        return object ? *object : *AddObject(std::make_unique<T>(), name);
    }

    // Deletes what GetObject would answer.
    template <class T>
    void RemoveObject(Symbol name = {}) {
        Delete(Find(KindOf<T>(), name));
    }

    // Visits the objects of one type, oldest first. The visitor must not add or remove any.
    template <class T, class Visitor>
    void ForEachObject(Visitor visit) const {
        for (const Entry& entry : mEntries) {
            if (entry.mpKind == KindOf<T>() && entry.mpObject) visit(*static_cast<T*>(entry.mpObject.get()));
        }
    }

    // An object's destructor may use the owner: by then the object itself is no longer found.
    void DeleteObjects();

private:
    struct Entry {
        Symbol mName;
        const void* mpKind;
        std::unique_ptr<void, void (*)(void*)> mpObject;
    };
    using Position = std::vector<Entry>::const_iterator;

    // An address that only T has, whether or not T is registered.
    template <class T>
    static const void* KindOf() {
        return &detail::gRegisteredType<T>;
    }

    [[nodiscard]] Position Find(const void* kind, Symbol name) const;
    void Delete(Position position);

    std::vector<Entry> mEntries;
};

}  // namespace kestrune
