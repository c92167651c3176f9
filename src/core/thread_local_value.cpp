#include "core/thread_local_value.h"

namespace kestrune {
namespace {

constinit LinkedList<ThreadLocalRegistry::Holder> gHolders;
std::recursive_mutex gMutex;

}  // namespace

ThreadLocalRegistry::Holder::Holder() {
    const auto lock = Lock();
    gHolders.PushBack(this);
}

ThreadLocalRegistry::Holder::~Holder() {
    const auto lock = Lock();
    gHolders.Remove(this);
}

void ThreadLocalRegistry::ReleaseCallingThread() {
    const auto lock = Lock();
    gHolders.ForEach([](Holder& holder) { holder.mValues.erase(std::this_thread::get_id()); });
}

std::unique_lock<std::recursive_mutex> ThreadLocalRegistry::Lock() {
    return std::unique_lock(gMutex);
}

}  // namespace kestrune
