// The base of every object that wants a call once a frame. The frame calls them in the order in which they
// were constructed.

#pragma once

#include "core/linked_list.h"

namespace kestrune {

class Periodic : public ListNode<Periodic> {
public:
    Periodic();
    virtual ~Periodic() = default;
    Periodic(const Periodic&) = delete;
    Periodic& operator=(const Periodic&) = delete;

    virtual void PeriodicCall() = 0;

    // An object may remove itself, or any other, during its call.
    static void CallAll();
    [[nodiscard]] static const LinkedList<Periodic>& GetAll();
};

}  // namespace kestrune
