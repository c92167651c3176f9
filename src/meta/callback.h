// Callbacks that take one value of a reflected type, and the list that owns them. A callback may do anything
// to its list: remove itself or another, clear the list, call it again, or destroy it.
//
//     callbacks.Add(MakeCallback(this, &Lantern::SetBrightness));
//     callbacks.Call(RefTo(0.5f));

#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/linked_list.h"
#include "core/ptr.h"
#include "meta/class_description.h"
#include "meta/declare.h"

namespace kestrune {

class FunctionBase : public ListNode<FunctionBase> {
public:
    virtual ~FunctionBase() = default;

    virtual void Call(ValueRef value) = 0;

    // Whether both call the same thing. This is how a callback is found again.
    [[nodiscard]] virtual bool IsSameCallback(const FunctionBase& other) const { return this == &other; }

    // The object of a member function.
    [[nodiscard]] virtual const void* GetObject() const { return nullptr; }

    // Null when any type will do.
    [[nodiscard]] virtual const MetaClassDescription* GetArgumentClassDescription() const { return nullptr; }

private:
    friend class CallbackList;

    std::uint64_t mSerial = 0;
    // The object under which its list files it.
    const void* mpFiledObject = nullptr;
    int mRunningCount = 0;
    bool mbRemoved = false;
};

KESTRUNE_REFLECT_OPAQUE(class, FunctionBase);

using CallbackPtr = std::unique_ptr<FunctionBase>;

// A value as a callback wants it. The type of a property comes from files and scripts, so it can be any
// other.
class CallbackArgument {
public:
    // The value itself when it can be read as that type, and otherwise a converted copy.
    CallbackArgument(ValueRef value, const MetaClassDescription* wanted);

    // Null when there is no conversion.
    [[nodiscard]] void* Get() const { return mpValue; }

private:
    OwnedObject mpConverted;
    void* mpValue = nullptr;
};

// Arg is the target's parameter: a registered type, or a reference or a pointer to one.
template <class Arg>
class TypedFunction : public FunctionBase {
public:
    using Value = std::remove_cvref_t<std::remove_pointer_t<Arg>>;

    [[nodiscard]] const MetaClassDescription* GetArgumentClassDescription() const final {
        return FindType<Value>();
    }

    // Does nothing when the value cannot be had as an Arg.
    void Call(ValueRef value) final {
        const CallbackArgument argument(value, FindType<Value>());
        auto* typed = static_cast<Value*>(argument.Get());
        if (!typed) return;
        if constexpr (std::is_pointer_v<Arg>) {
            Invoke(typed);
        } else {
            Invoke(*typed);
        }
    }

private:
    virtual void Invoke(Arg argument) = 0;
};

template <class Arg>
class Function1 final : public TypedFunction<Arg> {
public:
    explicit Function1(void (*function)(Arg)) : mpFunction(function) {}

    [[nodiscard]] bool IsSameCallback(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const Function1*>(&other);
        return same && same->mpFunction == mpFunction;
    }

private:
    void Invoke(Arg argument) override { mpFunction(argument); }

    void (*mpFunction)(Arg);
};

// The object must remove its callbacks before it goes.
template <class C, class Arg>
class Method1 final : public TypedFunction<Arg> {
public:
    Method1(C* object, void (C::*method)(Arg)) : mpObject(object), mpMethod(method) {}

    [[nodiscard]] const void* GetObject() const override { return mpObject; }

    // Without an object, calls are ignored.
    void SetObject(C* object) { mpObject = object; }

    [[nodiscard]] bool IsSameCallback(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const Method1*>(&other);
        return same && same->mpObject.Get() == mpObject.Get() && same->mpMethod == mpMethod;
    }

private:
    void Invoke(Arg argument) override {
        if (mpObject) (mpObject.Get()->*mpMethod)(argument);
    }

    Ptr<C> mpObject;
    void (C::*mpMethod)(Arg);
};

template <class Arg>
[[nodiscard]] CallbackPtr MakeCallback(void (*function)(Arg)) {
    return std::make_unique<Function1<Arg>>(function);
}

template <class C, class Owner, class Arg>
[[nodiscard]] CallbackPtr MakeCallback(C* object, void (Owner::*method)(Arg)) {
    return std::make_unique<Method1<C, Arg>>(object, method);
}

// A callback that is removed while it runs is deleted when it returns. A copy of a list is empty.
class CallbackList {
public:
    CallbackList() = default;
    CallbackList(const CallbackList&) {}
    CallbackList& operator=(const CallbackList&) { return *this; }
    ~CallbackList() { Clear(); }

    [[nodiscard]] bool IsEmpty() const { return mCallbacks.IsEmpty(); }
    [[nodiscard]] int GetSize() const { return mCallbacks.GetSize(); }

    void Add(CallbackPtr callback);

    // Removes the first callback that is the same as the probe, and answers whether there was one.
    bool Remove(const FunctionBase& probe);
    void RemoveAllOf(const void* object);
    void Clear();

    // The value must outlive whatever the callbacks do.
    void Call(ValueRef value);

    // Visits the callbacks in order. Those that are added meanwhile wait for the next walk, so every walk
    // ends.
    template <class Visitor>
    void ForEach(Visitor visit) {
        mCallbacks.ForEach([&, newest = sLastSerial](FunctionBase& callback) {
            if (callback.mSerial > newest) return;
            const Running running(callback);
            visit(callback);
        });
    }

private:
    class Running {
    public:
        explicit Running(FunctionBase& callback) : mCallback(callback) { ++callback.mRunningCount; }
        ~Running();
        Running(const Running&) = delete;

    private:
        FunctionBase& mCallback;
    };

    void Delete(FunctionBase& callback);

    LinkedList<FunctionBase> mCallbacks;
    // The callbacks of each object, so that removing those of one object looks at no other: a chore over
    // thousands of agents has as many callbacks on its controller, and each removes its own.
    std::unordered_multimap<const void*, FunctionBase*> mByObject;
    static inline std::uint64_t sLastSerial = 0;
};

}  // namespace kestrune
