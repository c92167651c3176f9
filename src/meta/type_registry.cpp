#include "meta/type_registry.h"

#include <algorithm>
#include <typeindex>
#include <unordered_map>

#include "meta/type_builder.h"
#include "meta/version_info.h"

namespace kestrune {
namespace {

constexpr std::string_view kSoundExtensions[] = {"wav", "vox", "aud", "mp3", "ogg",
                                                 "aif", "wma", "wmv", "mid", "mod"};

struct Registry {
    std::vector<MetaClassDescription*> mTypes;
    std::vector<MetaClassDescription**> mSlots;
    std::unordered_map<Symbol, const MetaClassDescription*> mByName;
    std::unordered_map<std::type_index, const MetaClassDescription*> mByTypeInfo;
    // Kept across shutdowns.
    std::unordered_map<Symbol, MetaClassDescription*> mRuntimeTypes;
};

Registry& GetRegistry() {
    static auto& registry = *new Registry;
    return registry;
}

template <class Map, class Key>
const MetaClassDescription* Find(const Map& map, const Key& key) {
    const auto found = map.find(key);
    return found != map.end() ? found->second : nullptr;
}

}  // namespace

void TypeRegistry::Enter(MetaClassDescription& type, MetaClassDescription::Definition definition) {
    Registry& registry = GetRegistry();
    type.mDefinition = std::move(definition);
    type.mDefinition.mpRepresentation = &type;
    if (!std::ranges::count(registry.mTypes, &type)) registry.mTypes.push_back(&type);
    for (const Symbol name : type.mDefinition.mNames) registry.mByName.emplace(name, &type);
}

void TypeRegistry::Add(MetaClassDescription& type, String fullName, MetaClassDescription*& slot) {
    Enter(type,
          {.mFullName = fullName,
           .mNames = {Meta::NormalizeTypeName(fullName), fullName, Meta::RemoveTypeKeywords(fullName)}});
    GetRegistry().mByTypeInfo.emplace(type.mTypeInfo, &type);
    GetRegistry().mSlots.push_back(&slot);
    slot = &type;
}

MetaClassDescription& TypeRegistry::AddRuntime(const String& name, MetaClassDescription& (*create)()) {
    MetaClassDescription*& type = GetRegistry().mRuntimeTypes[name];
    if (!type) type = &create();
    Enter(*type, {.mFullName = name,
                  .mNames = {name, name, Meta::NormalizeTypeName(name)},
                  .mFlags = ClassFlag::kRuntime});
    return *type;
}

MetaClassDescription& TypeRegistry::AddRuntimeStandIn(Symbol name, MetaClassDescription& (*create)()) {
    Registry& registry = GetRegistry();
    MetaClassDescription*& type = registry.mRuntimeTypes[name];
    if (!type) type = &create();
    if (type->GetTypeSymbol() == name) return *type;
    type->mDefinition = {
        .mNames = {name, name, name}, .mFlags = ClassFlag::kRuntime, .mpRepresentation = type};
    if (!std::ranges::count(registry.mTypes, type)) registry.mTypes.push_back(type);
    return *type;
}

void TypeRegistry::Clear() {
    Registry& registry = GetRegistry();
    for (MetaClassDescription** slot : registry.mSlots) *slot = nullptr;
    // The life cycle stays as it is, for objects that are destroyed after shutdown.
    for (MetaClassDescription* type : registry.mTypes) {
        type->mDefinition = {.mRefusedLifeCycle = type->mDefinition.mRefusedLifeCycle,
                             .mpRepresentation = type};
    }
    registry = {.mRuntimeTypes = std::move(registry.mRuntimeTypes)};
}

void Meta::ShutdownRegistry() {
    TypeRegistry::Clear();
    SerializedVersionInfo::ForgetStoredVersions();
}

const MetaClassDescription* MetaClassDescription::FindBySymbol(Symbol name) {
    return Find(GetRegistry().mByName, name);
}

const MetaClassDescription* MetaClassDescription::FindByTypeInfo(const std::type_info& typeInfo) {
    return Find(GetRegistry().mByTypeInfo, std::type_index(typeInfo));
}

const MetaClassDescription* MetaClassDescription::FindByExtension(std::string_view extension) {
    if (extension.empty()) return nullptr;
    for (const MetaClassDescription* type : GetRegistry().mTypes) {
        if (IsEqualNoCase(type->GetExtension(), extension)) return type;
    }
    return std::ranges::count(kSoundExtensions, extension) ? FindBySymbol("SoundData") : nullptr;
}

std::vector<const MetaClassDescription*> MetaClassDescription::GetAll() {
    return {GetRegistry().mTypes.begin(), GetRegistry().mTypes.end()};
}

const MetaClassDescription& GetBlankType() {
    static const MetaClassDescription& blank = []() -> MetaClassDescription& {
        MetaClassDescription& type = MetaClassDescription_Typed<void*>::Create();
        TypeBuilder<void*>(type).AddFlags(ClassFlag::kNotSerialized).Refuse(LifeCycle::kNew);
        return type;
    }();
    return blank;
}

}  // namespace kestrune
