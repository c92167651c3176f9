#include "meta/typed/enumerations.h"

#include "core/console.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

const MetaMemberDescription& GetValueMember(ObjectRef self) {
    return self.mpType->GetMembers().front();
}

int& GetValue(ObjectRef self) {
    return *static_cast<int*>(GetValueMember(self).In(self.mpObject).mpObject);
}

// Without its scope.
String GetShortName(ObjectRef self) {
    return self.mpType->GetTypeName().RemoveQualifiers();
}

Meta::EnumOperationsInstaller gEnumOperationsInstaller = nullptr;

}  // namespace

void Meta::SetEnumOperationsInstaller(EnumOperationsInstaller installer) {
    gEnumOperationsInstaller = installer;
}

void Meta::InstallEnumOperations(const MetaClassDescription& type) {
    if (gEnumOperationsInstaller) gEnumOperationsInstaller(type);
}

MetaResult Meta::EnumConvertFrom(ObjectRef self, ValueRef source) {
    const int* number = source.As<int>();
    if (!number) return ConvertFrom.Default(self, source);
    GetValue(self) = *number;
    return MetaResult::eDone;
}

bool Meta::EnumFromString(ObjectRef self, const String& text) {
    const auto& values = GetValueMember(self).mNamedValues;
    const auto found = std::ranges::find(values, text, &MetaNamedValue::mName);
    if (found == values.end()) {
        Log("MetaOperation_FromString: {} - Enum value \"{}\" not found!\n", GetShortName(self), text);
        return false;
    }
    GetValue(self) = found->mValue;
    return true;
}

// Of two names for one number, the later wins.
bool Meta::EnumToString(ObjectRef self, String& text) {
    const auto& values = GetValueMember(self).mNamedValues;
    const auto found =
        std::ranges::find(values.rbegin(), values.rend(), GetValue(self), &MetaNamedValue::mValue);
    if (found == values.rend()) {
        Log("MetaOperation_Totring: {} - Value \"{}\" not found!\n", GetShortName(self), GetValue(self));
        return false;
    }
    text = found->mName;
    return true;
}

void Describe(TypeBuilder<EnumBase>& type) {
    type.AddFlags(ClassFlag::kNotSerialized);
}

void Describe(TypeBuilder<ScriptEnum>& type) {
    type.Member("mCurValue", &ScriptEnum::mCurValue);
}

}  // namespace kestrune
