#include "meta/type_builder.h"

namespace kestrune {

void TypeBuilderBase::AddMember(std::string_view name, const MetaClassDescription& type,
                                std::ptrdiff_t offset, Flags flags) {
    mDefinition.mMembers.push_back({String(name), &type, offset, flags});
}

void TypeBuilderBase::NameValues(std::uint32_t kind, std::vector<MetaNamedValue> values) {
    MetaMemberDescription& member = mDefinition.mMembers.back();
    member.mFlags.Set(kind);
    member.mNamedValues = std::move(values);
}

}  // namespace kestrune
