// How a description is made: MetaClassDescription_Typed derives from the C++ type what it can, and the type's
// Describe function says the rest to a TypeBuilder. The names and the order of members are the file format.

#pragma once

#include <bit>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "meta/operation.h"
#include "meta/type_names.h"
#include "meta/type_registry.h"

namespace kestrune {

// The part of a builder that is the same for every type.
class TypeBuilderBase {
public:
    [[nodiscard]] const MetaClassDescription& GetDescription() const { return mType; }

protected:
    explicit TypeBuilderBase(MetaClassDescription& type) : mType(type), mDefinition(type.mDefinition) {}

    void AddMember(std::string_view name, const MetaClassDescription& type, std::ptrdiff_t offset,
                   Flags flags);
    void NameValues(std::uint32_t kind, std::vector<MetaNamedValue> values);

    MetaClassDescription& mType;
    MetaClassDescription::Definition& mDefinition;
};

template <class T>
class TypeBuilder : public TypeBuilderBase {
public:
    explicit TypeBuilder(MetaClassDescription& type) : TypeBuilderBase(type) {}

    // Bits of ClassFlag.
    TypeBuilder& AddFlags(std::uint32_t flags) {
        mDefinition.mFlags.Set(flags);
        return *this;
    }

    // Makes the type a kind of resource. Both texts are literals; the extension has no dot.
    TypeBuilder& Resource(std::string_view extension, std::string_view resourceTypeText) {
        mDefinition.mExtension = extension;
        mDefinition.mResourceTypeText = resourceTypeText;
        return *this;
    }

    // The flags are bits of MemberFlag. A plain C++ enumeration is stored as an int.
    template <class M, class Owner>
    TypeBuilder& Member(std::string_view name, M Owner::*member, std::uint32_t flags = 0) {
        static_assert(!std::is_enum_v<M> || sizeof(M) == sizeof(int));
        using Stored = std::conditional_t<std::is_enum_v<M>, int, M>;
        // On every ABI that we build for, a pointer to a data member is its offset.
        const auto offset = std::bit_cast<std::ptrdiff_t>(static_cast<M T::*>(member));
        AddMember(name, TypeOf<Stored>(), offset, flags);
        return *this;
    }

    // A member whose stored type is R, which M holds and nothing else (as a Symbol holds its CRC).
    template <class R, class M, class Owner>
    TypeBuilder& MemberAs(std::string_view name, M Owner::*member, std::uint32_t flags = 0) {
        static_assert(sizeof(M) == sizeof(R) && std::is_standard_layout_v<M> &&
                      std::is_trivially_copyable_v<M>);
        const auto offset = std::bit_cast<std::ptrdiff_t>(static_cast<M T::*>(member));
        AddMember(name, TypeOf<R>(), offset, flags);
        return *this;
    }

    // A member that counts in the version CRC although no object holds it and no stream moves it.
    template <class M>
    TypeBuilder& MemberWithoutStorage(std::string_view name, std::uint32_t flags = 0) {
        AddMember(name, TypeOf<M>(), MetaMemberDescription::kNoStorage, flags);
        return *this;
    }

    template <class B>
    TypeBuilder& Base(std::uint32_t flags = 0) {
        return Base<B>("Baseclass_" + TypeOf<B>().GetTypeName(), flags);
    }

    // For a base whose stored name is not simply its type's.
    template <class B>
    TypeBuilder& Base(std::string_view name, std::uint32_t flags = 0) {
        // A conversion to a base that is not virtual only adds to the address; no object is touched.
        alignas(T) std::byte probe[sizeof(T)];
        const auto* base = reinterpret_cast<std::byte*>(static_cast<B*>(reinterpret_cast<T*>(probe)));
        AddMember(name, TypeOf<B>(), base - probe, flags | MemberFlag::kBaseClass);
        return *this;
    }

    // These name the values, or the bits, of the member added last.
    TypeBuilder& Values(std::vector<MetaNamedValue> values) {
        NameValues(MemberFlag::kEnum, std::move(values));
        return *this;
    }
    TypeBuilder& Bits(std::vector<MetaNamedValue> bits) {
        NameValues(MemberFlag::kFlagSet, std::move(bits));
        return *this;
    }
    // The texts of a script enumeration; their numbers mean nothing.
    TypeBuilder& TextValues(std::vector<MetaNamedValue> texts) {
        NameValues(MemberFlag::kScriptEnum, std::move(texts));
        return *this;
    }

    // Installs the type's own version of an operation: a member function, a function or a lambda without
    // captures. It takes the object (as a T, or as an ObjectRef) and the operation's arguments, and answers a
    // MetaResult, a bool, or nothing when it cannot fail.
    template <class... Args, class Function>
    TypeBuilder& On(const MetaOperation<Args...>& operation, Function function) {
        MetaOperationSlot& slot = mDefinition.mOperations[operation.GetId()];
        static_assert(std::is_trivially_copyable_v<Function> && sizeof(Function) <= sizeof slot.mTarget);
        ::new (slot.mTarget) Function(function);
        const typename MetaOperation<Args...>::Thunk thunk = Call<Function, Args...>;
        slot.mpThunk = reinterpret_cast<void (*)()>(thunk);
        return *this;
    }

    // Bits of LifeCycle.
    TypeBuilder& Refuse(std::uint32_t steps) {
        mDefinition.mRefusedLifeCycle.Set(steps);
        return *this;
    }

    // Says that a T holds nothing but an R, so that types which say the same can be read as one another.
    template <class R>
    TypeBuilder& RepresentedAs() {
        static_assert(sizeof(R) == sizeof(T));
        mDefinition.mpRepresentation = &TypeOf<R>();
        return *this;
    }

private:
    template <class Function, class... Args>
    static MetaResult Call(const MetaOperationSlot& slot, ObjectRef self, Args... args) {
        const Function& function = *std::launder(reinterpret_cast<const Function*>(slot.mTarget));
        const auto invoke = [&] {
            if constexpr (std::is_invocable_v<Function, T&, Args...>) {
                return std::invoke(function, *static_cast<T*>(self.mpObject), args...);
            } else {
                return function(self, args...);
            }
        };

        using Result = decltype(invoke());
        if constexpr (std::is_void_v<Result>) {
            invoke();
            return MetaResult::eDone;
        } else if constexpr (std::is_same_v<Result, bool>) {
            return ToMetaResult(invoke());
        } else {
            return invoke();
        }
    }
};

template <class T>
class MetaClassDescription_Typed final : public MetaClassDescription {
public:
    static MetaClassDescription& GetMetaClassDescription() {
        MetaClassDescription* registered = detail::gRegisteredType<T>;
        return registered ? *registered : Register();
    }

    // A description of its own, which is never freed.
    static MetaClassDescription& Create() { return *new MetaClassDescription_Typed; }

    [[nodiscard]] ObjectRef GetDynamicDescription(void* object) const override {
        if constexpr (std::is_polymorphic_v<T>) {
            T* part = static_cast<T*>(object);
            const MetaClassDescription* type = part ? FindByTypeInfo(typeid(*part)) : nullptr;
            if (type) return {dynamic_cast<void*>(part), type};
        }
        return {object, this};
    }

private:
    MetaClassDescription_Typed() : MetaClassDescription(typeid(T), sizeof(T)) {}

    // The type counts as registered while it is being described, so it can contain itself.
    [[gnu::noinline]] static MetaClassDescription& Register() {
        static MetaClassDescription& type = Create();
        TypeRegistry::Add(type, Meta::NameOf<T>(), detail::gRegisteredType<T>);
        TypeBuilder<T> builder(type);
        Describe(builder);
        return type;
    }

    [[nodiscard]] void* NewObject() const override {
        if constexpr (std::is_default_constructible_v<T>) return new T();
        return nullptr;
    }

    bool ConstructObject([[maybe_unused]] void* memory) const override {
        if constexpr (std::is_default_constructible_v<T>) ::new (memory) T();
        return std::is_default_constructible_v<T>;
    }

    bool CopyObject([[maybe_unused]] void* memory, [[maybe_unused]] const void* source) const override {
        if constexpr (std::is_copy_constructible_v<T>) ::new (memory) T(*static_cast<const T*>(source));
        return std::is_copy_constructible_v<T>;
    }

    void DestroyObject([[maybe_unused]] void* object) const override {
        if constexpr (std::is_destructible_v<T>) static_cast<T*>(object)->~T();
    }

    void DeleteObject([[maybe_unused]] void* object) const override {
        if constexpr (std::is_destructible_v<T>) delete static_cast<T*>(object);
    }
};

template <class T>
const MetaClassDescription& TypeOf() {
    if constexpr (std::is_pointer_v<T>) {
        return GetBlankType();
    } else {
        return MetaClassDescription_Typed<std::remove_const_t<T>>::GetMetaClassDescription();
    }
}

// For a layer's start-up. The types of members and elements are registered along with them.
template <class... Types>
void RegisterTypes() {
    ((void)TypeOf<Types>(), ...);
}

// Lets a higher layer install its operations on a type of a lower one.
template <class T>
TypeBuilder<T> ExtendType() {
    return TypeBuilder<T>(MetaClassDescription_Typed<T>::GetMetaClassDescription());
}

// Defines, or defines afresh, a type that a script names and whose values are T's.
template <class T>
TypeBuilder<T> DefineRuntimeType(const String& name) {
    return TypeBuilder<T>(TypeRegistry::AddRuntime(name, MetaClassDescription_Typed<T>::Create))
        .template RepresentedAs<T>();
}

}  // namespace kestrune
