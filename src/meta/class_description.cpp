#include "meta/class_description.h"

#include <algorithm>

#include "meta/object_gone.h"
#include "meta/type_names.h"

namespace kestrune {
namespace {

std::size_t gDescriptionCount = 0;
Meta::ObjectGoneHook gObjectGoneHook = nullptr;
Meta::ElementsGoneHook gElementsGoneHook = nullptr;

bool IsBaseClass(const MetaMemberDescription& member) {
    return member.mFlags.Has(MemberFlag::kBaseClass);
}

}  // namespace

MetaClassDescription::MetaClassDescription(const std::type_info& typeInfo, int size)
    : mTypeInfo(typeInfo), mSize(size), mIndex(gDescriptionCount++) {}

String MetaClassDescription::GetTypeName() const {
    return Meta::NormalizeTypeName(GetFullName());
}

bool MetaClassDescription::MatchesTypeSymbol(Symbol name) const {
    return std::ranges::count(mDefinition.mNames, name) != 0;
}

const MetaMemberDescription* MetaClassDescription::FindMember(std::string_view name) const {
    const auto found =
        std::ranges::find_if(GetMembers(), [&](const auto& member) { return member.mName == name; });
    return found != GetMembers().end() ? &*found : nullptr;
}

bool MetaClassDescription::IsDerivedFrom(const MetaClassDescription* other) const {
    return other == this || std::ranges::any_of(GetMembers(), [&](const MetaMemberDescription& member) {
               return IsBaseClass(member) && member.mpType->IsDerivedFrom(other);
           });
}

void* MetaClassDescription::CastToBase(const void* object, const MetaClassDescription* base) const {
    void* address = const_cast<void*>(object);
    if (base == this || !address) return address;
    for (const MetaMemberDescription& member : GetMembers()) {
        if (!IsBaseClass(member)) continue;
        if (void* part = member.mpType->CastToBase(member.In(address).mpObject, base)) return part;
    }
    return nullptr;
}

bool MetaClassDescription::HasSameRepresentation(const MetaClassDescription& other) const {
    return mDefinition.mpRepresentation == other.mDefinition.mpRepresentation;
}

OwnedObject MetaClassDescription::New() const {
    return {Allows(LifeCycle::kNew) ? NewObject() : nullptr, {this}};
}

bool MetaClassDescription::Construct(void* memory) const {
    return memory && Allows(LifeCycle::kConstruct) && ConstructObject(memory);
}

bool MetaClassDescription::CopyConstruct(void* memory, const void* source) const {
    return memory && ((Allows(LifeCycle::kCopy) && CopyObject(memory, source)) || Construct(memory));
}

void MetaClassDescription::Destroy(void* object) const {
    if (!object || !Allows(LifeCycle::kDestroy)) return;
    Meta::ReportObjectGone(object);
    DestroyObject(object);
}

void MetaClassDescription::Delete(void* object) const {
    if (!object || !Allows(LifeCycle::kDelete)) return;
    Meta::ReportObjectGone(object);
    DeleteObject(object);
}

void Meta::SetObjectGoneHook(ObjectGoneHook hook) {
    gObjectGoneHook = hook;
}

void Meta::ReportObjectGone(const void* object) {
    if (gObjectGoneHook) gObjectGoneHook(object);
}

std::atomic<int> Meta::detail::gHeldElements{0};

void Meta::SetElementsGoneHook(ElementsGoneHook hook) {
    gElementsGoneHook = hook;
}

void Meta::ReportElementsGone(const void* first, std::size_t bytes) {
    if (gElementsGoneHook && bytes > 0) gElementsGoneHook(first, bytes);
}

void Meta::HoldElements(int change) {
    detail::gHeldElements.fetch_add(change, std::memory_order_relaxed);
}

}  // namespace kestrune
