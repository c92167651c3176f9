// A stored set is its members, and then one block of keys grouped by type: the number of groups, and for each
// the type, the number of keys, and each key with its value. Version 0 names types and keys by text; every
// later one by symbol. Values carry no length.

#include <algorithm>

#include "core/console.h"
#include "props/post_load_queue.h"
#include "resource/handle_types.h"

namespace kestrune {
namespace {

PropertySet::StoredTypeMaker gStoredTypeMaker = nullptr;

}  // namespace

class PropertySetFile {
public:
    // The refusal is of a file of the set's own: inside another object the stream must hold the set, or its
    // reader would take what follows for it.
    static MetaResult Serialize(PropertySet& set, MetaStream& stream) {
        if (set.mPropertyFlags.Has(PropertySet::kNotSerialized) && !stream.IsNested()) {
            Log("Cannot serialize \"{}\".\n", set.GetHandle().GetObjectName());
            return MetaResult::eNotHandled;
        }
        const MetaStream::Nesting nesting(stream);
        PropertySetFile file(set, stream);
        file.SerializeMembers();
        stream.IsWriting() ? file.WriteKeys() : file.ReadKeys();

        if (!stream.HasFailed()) PropertySetPostLoadQueue::Get().OnSerialized(set);
        return ToMetaResult(file.mbOk && !stream.HasFailed());
    }

private:
    static constexpr int kNamesByText = 0;
    static constexpr int kCurrentVersion = 1;
    static constexpr std::uint32_t kTransientFlags =
        PropertySet::kAwaitsPostLoad | PropertySet::kHoldsPostLoadLock;
    static constexpr std::size_t kMinNameSize = 4;

    PropertySetFile(PropertySet& set, MetaStream& stream) : mSet(set), mStream(stream) {}

    template <class T>
    void Move(T&& value) {
        mbOk &= Succeeded(Meta::Serialize(value, mStream));
    }

    void SerializeMembers() {
        if (mStream.IsReading()) {
            mSet.mPropVersion = kNamesByText;
        } else if (mSet.mPropVersion == kNamesByText) {
            mSet.mPropVersion = kCurrentVersion;
        }

        const std::uint32_t transient = mSet.mPropertyFlags.Get() & kTransientFlags;
        mSet.mPropertyFlags.Clear(kTransientFlags);
        mbOk &= Succeeded(Meta::Serialize.Default(mSet, mStream));
        mSet.mPropertyFlags.Clear(kTransientFlags);
        mSet.mPropertyFlags.Set(transient);
    }

    // The types that scripts define come last. A start-up reads its files before its scripts define them
    // again, and a reader loses the group of a type that it can neither find nor make, and every group after
    // it.
    void WriteKeys() {
        std::map<std::pair<bool, Symbol>, std::vector<const PropertySet::KeyInfo*>> groups;
        for (const auto& [key, info] : mSet.mKeyMap) {
            const MetaClassDescription* type = info->GetType();
            if (!type) continue;
            groups[{type->GetFlags().Has(ClassFlag::kRuntime), type->GetTypeSymbol()}].push_back(info.get());
        }

        const MetaStream::Block block(mStream);
        Move(static_cast<int>(groups.size()));
        for (const auto& [order, keys] : groups) {
            Move(Symbol(order.second));
            Move(static_cast<int>(keys.size()));
            for (const PropertySet::KeyInfo* info : keys) {
                Move(info->GetKey());
                Move(info->GetValue());
            }
        }
        // The flag promises one, although nobody looks at what it holds.
        if (mSet.mPropertyFlags.Has(PropertySet::kHasEmbeddedSet)) Move(PropertySet());
    }

    // The end of the block passes over an embedded set, and over whatever follows an unknown type.
    void ReadKeys() {
        if (mStream.GetRemaining() == 0) return;
        const MetaStream::Block block(mStream);
        int groupCount = 0;
        mStream.SerializeCount(groupCount, kMinNameSize);
        while (groupCount > 0 && ReadGroup()) --groupCount;
    }

    bool ReadGroup() {
        const MetaClassDescription* type = mSet.mPropVersion == kNamesByText
                                               ? Meta::FindTypeByStoredName(Read<String>())
                                               : FindOrMakeType(Read<Symbol>());
        int keyCount = 0;
        mStream.SerializeCount(keyCount, kMinNameSize);
        if (!type && keyCount > 0) {
            Log("(\"{}\") Properties of an unknown type, and those after them, are left out.\n",
                mStream.GetFileName());
            mbOk = false;
            return false;
        }
        for (; keyCount > 0 && !mStream.HasFailed(); --keyCount) ReadKey(*type);
        return !mStream.HasFailed();
    }

    const MetaClassDescription* FindOrMakeType(Symbol name) const {
        if (const MetaClassDescription* type = MetaClassDescription::FindBySymbol(name)) return type;
        const std::vector<MetaStream::MetaVersionInfo>& table = mStream.GetVersionTable();
        const auto entry = std::ranges::find(table, name, &MetaStream::MetaVersionInfo::mTypeSymbol);
        if (!gStoredTypeMaker || entry == table.end()) return nullptr;
        return gStoredTypeMaker(name, entry->mVersionCrc);
    }

    void ReadKey(const MetaClassDescription& type) {
        const Symbol key = mSet.mPropVersion == kNamesByText ? Symbol(Read<String>()) : Read<Symbol>();
        if (mStream.HasFailed()) return;

        const bool isNew = !mSet.FindLocalKey(key);
        PropertySet::KeyInfo& info = mSet.GetOrCreateKeyInfo(key);
        if (info.SetValue({nullptr, &type})) {
            Move(ObjectRef{info.GetValue().mpObject, &type});
            // Damage that cuts the value short leaves zeros in it, which the file never held. The preferences
            // are used as far as they read, and keep no such value.
            if (!mStream.HasFailed()) return;
            if (isNew) {
                mSet.mKeyMap.erase(key);
            } else {
                mSet.RemoveKey(key);
            }
            return;
        }

        // The key holds another type, or there can be no value of this one.
        if (!info.GetType()) mSet.mKeyMap.erase(key);
        if (const OwnedObject unused = mStream.NewObject(type)) Move(ObjectRef{unused.get(), &type});
    }

    template <class T>
    T Read() {
        T value;
        Move(value);
        return value;
    }

    PropertySet& mSet;
    MetaStream& mStream;
    bool mbOk = true;
};

void Describe(TypeBuilder<PropertySet>& type) {
    type.Resource("prop", "Property File")
        .Member("mPropVersion", &PropertySet::mPropVersion)
        .Member("mPropertyFlags", &PropertySet::mPropertyFlags)
        .Member("mParentList", &PropertySet::mParentList)
        .MemberWithoutStorage<Map<Symbol, PropertySet::KeyInfo*>>("mKeyMap", MemberFlag::kNotSerialized);

    type.On(Meta::Serialize, PropertySetFile::Serialize)
        .On(Meta::SetObjectName, Meta::DoNothing)
        .On(Meta::OpenEditor, Meta::DoNothing)
        .On(Meta::PrepareToArchive, Meta::DoNothing)
        .On(Meta::AddToPanel, Meta::DoNothing);
    type.On(Meta::AddToCache, [](PropertySet& set, HandleObjectInfo& record) {
        PropertySetPostLoadQueue::Get().OnCached(set, record);
    });
    type.On(Meta::Load, [](ObjectRef self, Meta::LoadInfo& info) {
        const PropertySetPostLoadQueue::Batch batch;
        Meta::Load.Default(self, info);
    });
    // The keys count, but not their values.
    type.On(Meta::ObjectState, [](const PropertySet& set, Meta::ObjectStateArgs& args) {
        Meta::ObjectState.Default(set, args);
        for (const Symbol key : set.GetKeys(KeyScope::eLocal)) Meta::ObjectState(key, args);
    });
}

MetaResult PropertySet::SerializeWithoutParents(MetaStream& stream) {
    List<Handle<PropertySet>> parents;
    std::swap(parents, mParentList);
    const MetaResult result = Meta::Serialize(*this, stream);
    std::swap(parents, mParentList);
    return result;
}

void PropertySet::SetStoredTypeMaker(StoredTypeMaker maker) {
    gStoredTypeMaker = maker;
}

void RegisterPropertyTypes() {
    RegisterTypes<PropertySet, PropertySetPostLoadQueue>();
}

}  // namespace kestrune
