// Ties an object to the keys of a property set, for no longer than either lives.
//
//     KeyBindings<Lantern> mKeys{this};
//
//     mKeys.Attach(props)
//         .Bind(kBrightnessKey, &Lantern::SetBrightness)
//         .Bind(kLitKey, &Lantern::mbLit)
//         .Bind<Color>(kColorKey, [this](const Color& color) { mFlame.Tint(color); })
//         .CallAll();

#pragma once

#include <type_traits>

#include "props/property_set.h"

namespace kestrune {

template <class Owner>
class KeyBindings {
public:
    explicit KeyBindings(Owner* owner) : mpOwner(owner) {}
    KeyBindings(const KeyBindings&) = delete;
    KeyBindings& operator=(const KeyBindings&) = delete;
    ~KeyBindings() { Detach(); }

    // Ends the bindings to any earlier set. Without a set, binding does nothing.
    KeyBindings& Attach(PropertySet& set) {
        Detach();
        mpSet = set;
        return *this;
    }
    KeyBindings& Attach(const Handle<PropertySet>& handle) {
        Detach();
        if (PropertySet* set = handle.GetObject()) mpSet = *set;
        return *this;
    }

    // Removes every key callback that the owner has on the set.
    void Detach() {
        if (PropertySet* set = std::exchange(mpSet, {})) set->RemoveAllCallbacks(mpOwner);
    }

    // Null once the set is gone.
    [[nodiscard]] PropertySet* GetSet() const { return mpSet; }

    template <class Base, class Arg>
    KeyBindings& Bind(Symbol key, void (Base::*method)(Arg)) {
        return Add(key, MakeCallback(mpOwner, method));
    }

    template <class Base, class T>
    requires std::is_object_v<T> KeyBindings& Bind(Symbol key, T Base::*member) {
        return Bind<T>(key, [field = &(mpOwner->*member)](const T& value) { *field = value; });
    }

    template <class T, std::invocable<const T&> Function>
    KeyBindings& Bind(Symbol key, Function function) {
        return Add(key, std::make_unique<Closure<T, Function>>(mpOwner, std::move(function)));
    }

    // Gives the owner the current values now; after that they come with the modification pass.
    void CallAll() {
        if (mpSet) mpSet->CallAllCallbacks(mpOwner);
    }

private:
    template <class T, class Function>
    class Closure final : public TypedFunction<const T&> {
    public:
        Closure(const void* object, Function function) : mpObject(object), mFunction(std::move(function)) {}

        [[nodiscard]] const void* GetObject() const override { return mpObject; }

    private:
        void Invoke(const T& value) override { mFunction(value); }

        const void* mpObject;
        Function mFunction;
    };

    KeyBindings& Add(Symbol key, CallbackPtr callback) {
        if (mpSet) mpSet->AddKeyCallback(key, std::move(callback));
        return *this;
    }

    Owner* mpOwner;
    PropertySet::WeakRef mpSet;
};

}  // namespace kestrune
