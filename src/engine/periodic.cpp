#include "engine/periodic.h"

namespace kestrune {
namespace {

LinkedList<Periodic>& GetList() {
    static LinkedList<Periodic> list;
    return list;
}

}  // namespace

Periodic::Periodic() {
    GetList().PushBack(this);
}

void Periodic::CallAll() {
    GetList().ForEach([](Periodic& object) { object.PeriodicCall(); });
}

const LinkedList<Periodic>& Periodic::GetAll() {
    return GetList();
}

}  // namespace kestrune
