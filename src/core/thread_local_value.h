// Per-thread values that belong to an object, which `thread_local` cannot express. A thread's value is made
// on first use, and is deleted when its Thread ends or with the holder.

#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/linked_list.h"

namespace kestrune {

class ThreadLocalRegistry {
public:
    class Holder : public ListNode<Holder> {
    public:
        Holder();
        ~Holder();

    protected:
        friend ThreadLocalRegistry;

        std::unordered_map<std::thread::id, std::shared_ptr<void>> mValues;
    };

    // Deletes the calling thread's value in every holder.
    static void ReleaseCallingThread();

    [[nodiscard]] static std::unique_lock<std::recursive_mutex> Lock();
};

template <class T>
class ThreadLocalValue : ThreadLocalRegistry::Holder {
public:
    [[nodiscard]] T& Get() {
        const auto lock = ThreadLocalRegistry::Lock();
        std::shared_ptr<void>& value = mValues[std::this_thread::get_id()];
        if (!value) value = std::make_shared<T>();
        return *static_cast<T*>(value.get());
    }

    // Visits the values of all threads, in no particular order.
    template <class Visitor>
    void ForEach(Visitor visit) {
        const auto lock = ThreadLocalRegistry::Lock();
        for (const auto& [thread, value] : mValues) visit(*static_cast<T*>(value.get()));
    }
};

}  // namespace kestrune
