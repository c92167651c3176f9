// The default Serialize and Load. An object is stored as its members in order, with no names and no tags.
// When the stream was written with another layout, that layout's version record says what is there, and
// members are matched by name.

#include "core/console.h"
#include "meta/describe.h"
#include "meta/version_info.h"

namespace kestrune::Meta {
namespace {

using StoredMember = SerializedVersionInfo::MemberDesc;

void (*gProgressHook)() = nullptr;

void ReportProgress() {
    if (gProgressHook) gProgressHook();
}

bool SerializeCurrentLayout(ObjectRef self, MetaStream& stream) {
    bool ok = true;
    for (const MetaMemberDescription& member : self.mpType->GetMembers()) {
        if (!member.IsSerialized() || !member.HasStorage()) continue;
        const MetaStream::Block block(stream, member.IsBlocked());
        ok &= Succeeded(Serialize(member.In(self.mpObject), stream));
    }
    return ok;
}

// The one unblocked type whose size in memory is not its size on a stream.
bool IsSymbol(const StoredMember& stored) {
    return TypeOf<Symbol>().MatchesTypeSymbol(stored.mTypeSymbol);
}

void SkipMember(const StoredMember& stored, MetaStream& stream) {
    if (stream.OfferMissingMember(stored) || stored.mbBlocked) return;
    if (IsSymbol(stored)) {
        Symbol unused;
        Serialize(unused, stream);
    } else {
        stream.SkipBytes(stored.mSize);
    }
}

bool ReadAndConvert(ObjectRef member, const MetaClassDescription& storedType, MetaStream& stream) {
    const OwnedObject value = stream.NewObject(storedType);
    if (!value) return false;
    const ObjectRef source{value.get(), &storedType};
    const bool read = Succeeded(Serialize(source, stream));
    return Succeeded(ConvertFrom(member, source)) && read;
}

// The type to read a stored member as; null when it has no place in the current layout.
const MetaClassDescription* FindStoredType(const MetaMemberDescription* member, const StoredMember& stored,
                                           const MetaStream& stream) {
    if (!member || !member->IsSerialized() || !member->HasStorage()) return nullptr;
    if (member->mpType->MatchesTypeSymbol(stored.mTypeSymbol)) return member->mpType;
    Log(Channel::kNone.AtLevel(2), "(\"{}\") The type of {} has changed.\n", stream.GetFileName(),
        stored.mName);
    return MetaClassDescription::FindBySymbol(stored.mTypeSymbol);
}

bool ReadStoredMember(ObjectRef self, const StoredMember& stored, MetaStream& stream) {
    const MetaMemberDescription* member = self.mpType->FindMember(stored.mName);
    const MetaClassDescription* storedType = FindStoredType(member, stored, stream);

    const int start = stream.GetPosition();
    const MetaStream::Block block(stream, stored.mbBlocked);
    if (!storedType) {
        SkipMember(stored, stream);
        return true;
    }

    const ObjectRef target = member->In(self.mpObject);
    const bool ok = storedType == member->mpType ? Succeeded(Serialize(target, stream))
                                                 : ReadAndConvert(target, *storedType, stream);
    if (!stored.mbBlocked && !IsSymbol(stored) && stream.GetPosition() - start != stored.mSize) {
        stream.Fail("A member does not have the size of its version record.");
    }
    return ok;
}

bool ReadStoredLayout(ObjectRef self, const SerializedVersionInfo& layout, MetaStream& stream) {
    bool ok = true;
    for (const StoredMember& stored : layout.mMembers) {
        if (!stream.HasFailed()) ok &= ReadStoredMember(self, stored, stream);
    }
    return ok;
}

}  // namespace

void SetSerializeProgressHook(void (*hook)()) {
    gProgressHook = hook;
}

MetaResult MetaOperation_Serialize(ObjectRef self, MetaStream& stream) {
    // A write gives the hook no chance: it may run a script, which could change or free what is being
    // written.
    if (stream.IsReading()) ReportProgress();
    if (self.mpType->GetFlags().Has(ClassFlag::kNotSerialized)) return MetaResult::eNotHandled;

    const MetaStream::Nesting nesting(stream);
    const SerializedVersionInfo* layout = stream.GetLayout(*self.mpType);
    if (!layout || stream.HasFailed()) return MetaResult::eFailed;

    const bool isCurrent = layout == &self.mpType->GetSerializedVersionInfo();
    const bool ok =
        isCurrent ? SerializeCurrentLayout(self, stream) : ReadStoredLayout(self, *layout, stream);
    return ToMetaResult(ok && !stream.HasFailed());
}

// Only a failed stream fails the load. A member that could not be converted keeps its default.
MetaResult MetaOperation_Load(ObjectRef self, LoadInfo& info) {
    info.mpObject = nullptr;
    MetaStream stream;
    if (stream.Open(info.mName, MetaStream::eRead)) {
        OwnedObject object = stream.NewObject(*self.mpType);
        if (object) Serialize(ObjectRef{object.get(), self.mpType}, stream);
        if (!stream.HasFailed()) info.mpObject = std::move(object);
    }
    info.mbLoaded = info.mpObject != nullptr;
    return ToMetaResult(!stream.HasFailed());
}

}  // namespace kestrune::Meta
