// The stored form of the polymorphic elements of a dialog (children, conditions, nodes): the symbol of the
// element's own class, then the element through that class. A reader makes only classes that are registered
// and derive from the container's base; anything else fails the stream.

#pragma once

#include <memory>

#include "meta/class_description.h"
#include "meta/operation.h"

namespace kestrune {

// Both answer false, with the stream failed, when the element cannot be moved.
bool WriteDlgElement(ObjectRef element, MetaStream& stream);
// The element's class must derive from the required one; asBase is its part of the base class.
OwnedObject ReadDlgElementOf(const MetaClassDescription& required, const MetaClassDescription& base,
                             MetaStream& stream, void*& asBase);

template <class Base>
bool WriteDlgElement(const Base& element, MetaStream& stream) {
    return WriteDlgElement(DynamicRefTo(element), stream);
}

// Null when the stream failed.
template <class Base>
std::unique_ptr<Base> ReadDlgElement(MetaStream& stream) {
    void* base = nullptr;
    OwnedObject object = ReadDlgElementOf(TypeOf<Base>(), TypeOf<Base>(), stream, base);
    if (!object) return nullptr;
    // Base has a virtual destructor, so the complete object can be deleted through it.
    (void)object.release();
    return std::unique_ptr<Base>(static_cast<Base*>(base));
}

}  // namespace kestrune
