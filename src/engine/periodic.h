// The base of every object that wants a call once a frame. The frame calls them in the order in which they
// were constructed, but for those that asked to run first, which go ahead of all that were there, and then
// those that asked to run last, so that a manager made at start-up still sees what the objects made after it
// did in the same frame.

#pragma once

#include "core/linked_list.h"

namespace kestrune {

class Periodic : public ListNode<Periodic> {
public:
    // eFirst joins at the head of those that run in order, eInOrder at their tail; eLast runs after them all.
    enum class Order { eFirst, eInOrder, eLast };

    explicit Periodic(Order order = Order::eInOrder);
    virtual ~Periodic() = default;
    Periodic(const Periodic&) = delete;
    Periodic& operator=(const Periodic&) = delete;

    virtual void PeriodicCall() = 0;

    // An object may add or remove itself, or any other, during its call.
    static void CallAll();
    // Those that run in order.
    [[nodiscard]] static const LinkedList<Periodic>& GetAll();
};

}  // namespace kestrune
