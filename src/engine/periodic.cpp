#include "engine/periodic.h"

namespace kestrune {
namespace {

LinkedList<Periodic>& GetList(Periodic::Order order) {
    static LinkedList<Periodic> inOrder, last;
    return order == Periodic::Order::eLast ? last : inOrder;
}

}  // namespace

Periodic::Periodic(Order order) {
    if (order == Order::eFirst) {
        GetList(Order::eInOrder).PushFront(this);
    } else {
        GetList(order).PushBack(this);
    }
}

void Periodic::CallAll() {
    for (const Order order : {Order::eInOrder, Order::eLast})
        GetList(order).ForEach([](Periodic& object) { object.PeriodicCall(); });
}

const LinkedList<Periodic>& Periodic::GetAll() {
    return GetList(Order::eInOrder);
}

}  // namespace kestrune
