// Every reflected type has one description, whose address is the type's identity. Through it the engine
// creates, copies, compares, converts and stores values of a type that it does not know when it is compiled.
// Descriptions are never freed, but shutdown empties them and the next start-up fills them again. For the
// main thread only.

#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/flags.h"
#include "core/symbol.h"
#include "meta/declare.h"

namespace kestrune {

struct SerializedVersionInfo;

namespace ClassFlag {
enum : std::uint32_t {
    kNotSerialized = 0x1,  // Members of this type are in no stream and no version record.
    kUnblocked = 0x2,  // Members of this type have no length before them. Its size must be its stored size.
    kValue = 0x4,
    kEditorHidden = 0x8,
    kContainer = 0x100,
    kScriptEnum = 0x200,
    kRuntime = 0x400,          // Defined by a script.
    kScriptTransient = 0x800,  // A script gets a fresh table for the object each time.
    kNoObjectState = 0x2000,
    kEnum = 0x8000,
    kHandle = 0x20000,
};
}

namespace MemberFlag {
enum : std::uint32_t {
    kNotSerialized = 0x1,
    kUnblocked = 0x2,
    kBaseClass = 0x10,
    kEditorHidden = 0x20,
    kEnum = 0x40,
    kScriptEnum = 0x80,
    kRuntime = 0x400,
    kAgentName = 0x1000,
    kNoObjectState = 0x2000,
    kFlagSet = 0x40000,
};
}

// What a description can be told to refuse, beyond what the C++ type already cannot do.
namespace LifeCycle {
enum : std::uint32_t {
    kNew = 0x1,
    kConstruct = 0x2,
    kCopy = 0x4,
    kDestroy = 0x8,
    kDelete = 0x10,
    kAll = 0x1F
};
}

// A value that is only read, with its type.
struct ValueRef {
    // Null unless the value is a T or derives from one.
    template <class T>
    [[nodiscard]] const T* As() const;

    const void* mpObject = nullptr;
    const MetaClassDescription* mpType = nullptr;
};

// An object with its type.
struct ObjectRef {
    template <class T>
    [[nodiscard]] T* As() const {
        return const_cast<T*>(ValueRef(*this).As<T>());
    }

    operator ValueRef() const { return {mpObject, mpType}; }

    void* mpObject = nullptr;
    const MetaClassDescription* mpType = nullptr;
};

// Owns an object that a description made.
struct ObjectDeleter {
    void operator()(void* object) const;

    const MetaClassDescription* mpType = nullptr;
};
using OwnedObject = std::unique_ptr<void, ObjectDeleter>;

struct MetaNamedValue {
    String mName;
    int mValue;
};

// A member, or a base class entered as a member named "Baseclass_" and the base's name.
struct MetaMemberDescription {
    // The offset of a member that exists only in the version record.
    static constexpr std::ptrdiff_t kNoStorage = -1;

    [[nodiscard]] bool HasStorage() const { return mOffset != kNoStorage; }
    [[nodiscard]] bool IsSerialized() const;
    [[nodiscard]] bool IsBlocked() const;
    [[nodiscard]] ObjectRef In(void* owner) const {
        return {static_cast<std::byte*>(owner) + mOffset, mpType};
    }

    String mName;
    const MetaClassDescription* mpType;
    std::ptrdiff_t mOffset;
    Flags mFlags;
    // The values of an enumeration or the bits of a flag set, in the order of their registration.
    std::vector<MetaNamedValue> mNamedValues;
};

// A type's own version of one operation: a small callable, and the function that knows how to call it.
struct MetaOperationSlot {
    void (*mpThunk)() = nullptr;
    alignas(void*) std::byte mTarget[2 * sizeof(void*)] = {};
};

class MetaClassDescription {
public:
    static constexpr int kOperationCount = 34;

    MetaClassDescription(const MetaClassDescription&) = delete;
    MetaClassDescription& operator=(const MetaClassDescription&) = delete;

    // The registry. A type answers to its full name, and to its normalised name with or without blanks.
    [[nodiscard]] static const MetaClassDescription* FindBySymbol(Symbol name);
    // Without the dot: a type's own extension in any case, a sound file's in lower case only.
    [[nodiscard]] static const MetaClassDescription* FindByExtension(std::string_view extension);
    [[nodiscard]] static const MetaClassDescription* FindByTypeInfo(const std::type_info& typeInfo);
    // In the order of registration.
    [[nodiscard]] static std::vector<const MetaClassDescription*> GetAll();

    // "class Map<class String,int,struct std::less<class String> >"
    [[nodiscard]] const String& GetFullName() const { return mDefinition.mFullName; }
    // "Map<String,int,less<String>>"
    [[nodiscard]] String GetTypeName() const;
    // What files name the type by.
    [[nodiscard]] Symbol GetTypeSymbol() const { return mDefinition.mNames.front(); }
    [[nodiscard]] bool MatchesTypeSymbol(Symbol name) const;

    [[nodiscard]] Flags GetFlags() const { return mDefinition.mFlags; }
    [[nodiscard]] int GetSize() const { return mSize; }
    // A small number of its own, for tables by type.
    [[nodiscard]] std::size_t GetIndex() const { return mIndex; }

    // Empty unless the type is a kind of resource.
    [[nodiscard]] std::string_view GetExtension() const { return mDefinition.mExtension; }
    [[nodiscard]] std::string_view GetResourceTypeText() const { return mDefinition.mResourceTypeText; }

    [[nodiscard]] const std::vector<MetaMemberDescription>& GetMembers() const {
        return mDefinition.mMembers;
    }
    // By its exact name, and not in base classes.
    [[nodiscard]] const MetaMemberDescription* FindMember(std::string_view name) const;

    [[nodiscard]] const MetaOperationSlot& GetOperation(int id) const { return mDefinition.mOperations[id]; }

    [[nodiscard]] const SerializedVersionInfo& GetSerializedVersionInfo() const {
        return mDefinition.mpVersionInfo ? *mDefinition.mpVersionInfo : BuildVersionInfo();
    }

    // A type derives from itself.
    [[nodiscard]] bool IsDerivedFrom(const MetaClassDescription* other) const;
    // Null when the type has no such base.
    [[nodiscard]] void* CastToBase(const void* object, const MetaClassDescription* base) const;
    // The complete object that this one is a part of, when its class is polymorphic and registered.
    [[nodiscard]] virtual ObjectRef GetDynamicDescription(void* object) const = 0;
    // Whether a value of one type can be read as the other, as an enumeration can be read as an int.
    [[nodiscard]] bool HasSameRepresentation(const MetaClassDescription& other) const;

    // Null for a type that cannot be created. A type that a file or a script names can be any type.
    [[nodiscard]] OwnedObject New() const;
    // These two answer whether the memory holds an object now. A type that cannot be copied gives a default
    // one.
    bool Construct(void* memory) const;
    bool CopyConstruct(void* memory, const void* source) const;
    void Destroy(void* object) const;
    void Delete(void* object) const;

protected:
    MetaClassDescription(const std::type_info& typeInfo, int size);
    virtual ~MetaClassDescription() = default;

    // What the C++ type can do. Null or false when it cannot.
    [[nodiscard]] virtual void* NewObject() const = 0;
    virtual bool ConstructObject(void* memory) const = 0;
    virtual bool CopyObject(void* memory, const void* source) const = 0;
    virtual void DestroyObject(void* object) const = 0;
    virtual void DeleteObject(void* object) const = 0;

private:
    friend class TypeBuilderBase;
    friend class TypeRegistry;

    // What a registration fills in and shutdown takes away.
    struct Definition {
        String mFullName;
        std::array<Symbol, 3> mNames;
        Flags mFlags;
        Flags mRefusedLifeCycle;
        std::string_view mExtension;
        std::string_view mResourceTypeText;
        const MetaClassDescription* mpRepresentation = nullptr;
        std::vector<MetaMemberDescription> mMembers;
        std::array<MetaOperationSlot, kOperationCount> mOperations;
        mutable std::shared_ptr<const SerializedVersionInfo> mpVersionInfo;
    };

    const SerializedVersionInfo& BuildVersionInfo() const;
    [[nodiscard]] bool Allows(std::uint32_t step) const { return !mDefinition.mRefusedLifeCycle.Has(step); }

    const std::type_info& mTypeInfo;
    int mSize;
    std::size_t mIndex;
    Definition mDefinition;
};

namespace detail {

// Set for as long as T is registered.
template <class T>
inline constinit MetaClassDescription* gRegisteredType = nullptr;

}  // namespace detail

// T's description, or null when T is not registered. Unlike TypeOf, it works for a T that is only declared,
// so a layer can refer to a type of a higher one.
template <class T>
[[nodiscard]] const MetaClassDescription* FindType() {
    return detail::gRegisteredType<T>;
}

// Stands for raw pointers and for other types that have no description. It has no name and is never stored.
[[nodiscard]] const MetaClassDescription& GetBlankType();

template <class T>
[[nodiscard]] const MetaClassDescription& FindTypeOrBlank() {
    return FindType<T>() ? *FindType<T>() : GetBlankType();
}

template <class T>
const T* ValueRef::As() const {
    return mpType ? static_cast<const T*>(mpType->CastToBase(mpObject, FindType<T>())) : nullptr;
}

inline void ObjectDeleter::operator()(void* object) const {
    mpType->Delete(object);
}

inline bool MetaMemberDescription::IsSerialized() const {
    return !mFlags.Has(MemberFlag::kNotSerialized) && !mpType->GetFlags().Has(ClassFlag::kNotSerialized);
}

inline bool MetaMemberDescription::IsBlocked() const {
    return !mFlags.Has(MemberFlag::kUnblocked) && !mpType->GetFlags().Has(ClassFlag::kUnblocked);
}

}  // namespace kestrune
