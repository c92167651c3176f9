#include "meta/operations.h"

#include <set>

#include "core/console.h"
#include "meta/describe.h"

namespace kestrune::Meta {
namespace {

constexpr float kDefaultFadeTime = 0.25f;

// A container's key or element as another container wants it: the value itself, or a converted copy.
class Converted {
public:
    Converted(ValueRef source, const MetaClassDescription* wanted) : mpValue(source.mpObject) {
        if (source.mpType == wanted) return;
        mpCopy = wanted->New();
        mpValue = mpCopy.get();
        if (mpCopy) ConvertFrom(ObjectRef{mpCopy.get(), wanted}, source);
    }

    [[nodiscard]] const void* Get() const { return mpValue; }

private:
    OwnedObject mpCopy;
    const void* mpValue;
};

// The new elements go in front of those that an array holds already.
bool ConvertContainer(ContainerInterface& to, ContainerInterface& from) {
    if (to.IsKeyed() != from.IsKeyed()) return false;
    if (&to == &from) return true;
    for (int i = 0; i < from.GetSize(); ++i) {
        const Converted key({from.GetKey(i), from.GetContainerKeyClassDescription()},
                            to.GetContainerKeyClassDescription());
        const Converted value(from.GetElementRef(i), &to.GetContainerDataClassDescription());
        to.AddElement(i, key.Get(), value.Get());
    }
    return true;
}

MetaResult AddMembersToState(ObjectRef self, const MetaMemberDescription* asMember, ObjectStateArgs& args) {
    if (self.mpType->GetFlags().Has(ClassFlag::kNoObjectState)) return MetaResult::eDone;
    if (args.mbVerbose) Log("State\n");

    bool ok = true;
    for (const MetaMemberDescription& member : self.mpType->GetMembers()) {
        if (!member.HasStorage() || member.mFlags.Has(MemberFlag::kNoObjectState) ||
            member.mpType->GetFlags().Has(ClassFlag::kNoObjectState)) {
            continue;
        }
        const ObjectRef part = member.In(self.mpObject);
        ok &= Succeeded(ObjectState.IsInstalledOn(*member.mpType) ? ObjectState(part, args)
                                                                  : AddMembersToState(part, &member, args));
    }

    if (args.mbVerbose) {
        Log("State after - {}{} - {}\n", self.mpType->GetTypeName(), asMember ? ':' + asMember->mName : "",
            static_cast<std::int32_t>(args.mCrc));
    }
    return ToMetaResult(ok);
}

}  // namespace

MetaResult MetaOperation_CollectTyped(ObjectRef self, CollectTypedInfo& info) {
    if (self.mpType != info.mpWantedClass) return CollectTyped.ForEachMember(self, info);
    info.mResults.push_back(self.mpObject);
    return MetaResult::eDone;
}

MetaResult MetaOperation_ConvertFrom(ObjectRef self, ValueRef source) {
    auto* toContainer = self.As<ContainerInterface>();
    auto* fromContainer = RefTo(source).As<ContainerInterface>();
    if (toContainer && fromContainer) return ToMetaResult(ConvertContainer(*toContainer, *fromContainer));

    if (self.As<int>() && source.As<EnumBase>()) {
        *self.As<int>() = *static_cast<const int*>(source.mpObject);
    } else if (self.As<short>() && source.As<int>()) {
        *self.As<short>() = static_cast<short>(*source.As<int>());
    } else {
        return MetaResult::eFailed;
    }
    return MetaResult::eDone;
}

MetaResult MetaOperation_Equivalence(ObjectRef self, EquivalenceArgs&) {
    static std::set<String> reported;
    const String name = self.mpType->GetTypeName();
    if (reported.insert(name).second) Log("Need to implement MetaOperation_Equivalence for \"{}\"\n", name);
    return MetaResult::eFailed;
}

MetaResult MetaOperation_Generate(ObjectRef self) {
    return Generate.ForEachMember(self);
}

MetaResult MetaOperation_GetDefaultFadeTime(ObjectRef, float& seconds) {
    seconds = kDefaultFadeTime;
    return MetaResult::eDone;
}

MetaResult MetaOperation_GetLength(ObjectRef, float& length) {
    length = 0.0f;
    return MetaResult::eFailed;
}

MetaResult MetaOperation_GetObjectName(ObjectRef, String& name) {
    name = "K3 Object";
    return MetaResult::eFailed;
}

MetaResult MetaOperation_ObjectState(ObjectRef self, ObjectStateArgs& args) {
    return AddMembersToState(self, nullptr, args);
}

MetaResult MetaOperation_ToString(ObjectRef self, String&) {
    Log("Type is: {}\n", self.mpType->GetFullName());
    return MetaResult::eFailed;
}

bool AreEquivalent(ValueRef a, ValueRef b) {
    EquivalenceArgs args{b.mpObject};
    if (a.mpType == b.mpType) Equivalence(a, args);
    return args.mResult;
}

std::uint32_t GetObjectState(ValueRef value) {
    ObjectStateArgs args;
    ObjectState(value, args);
    return args.mCrc;
}

String GetText(ValueRef value) {
    String text;
    ToString(value, text);
    return text;
}

}  // namespace kestrune::Meta
