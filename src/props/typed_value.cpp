#include "props/typed_value.h"

#include "core/memory/heap.h"
#include "platform/diagnostics.h"

namespace kestrune {

TypedValue::~TypedValue() {
    if (mpType) mpType->Destroy(mpValue);
    if (mpValue != mInline) Heap::Free(mpValue);
}

bool TypedValue::Accepts(const MetaClassDescription& type) const {
    if (!mpType || &type == mpType) return true;
    if (mpType->GetFlags().Has(ClassFlag::kEnum)) return &type == FindType<int>();
    return mpType->GetFlags().Has(ClassFlag::kScriptEnum) && type.GetFlags().Has(ClassFlag::kScriptEnum);
}

bool TypedValue::Set(ValueRef value) {
    if (!value.mpType) return false;
    if (!mpType) return Create(value);
    if (!Accepts(*value.mpType)) {
        platform::WriteDebugLine("I don't think so!");
        return false;
    }

    if (value.mpObject == mpValue) return true;
    if (!value.mpObject || mpType->GetFlags().Has(ClassFlag::kValue)) {
        Replace(value.mpObject);
    } else {
        // The new value may be a part of the old one.
        TypedValue copy;
        copy.Create({value.mpObject, mpType});
        Replace(copy.mpValue);
    }
    return true;
}

bool TypedValue::Create(ValueRef value) {
    const MetaClassDescription& type = *value.mpType;
    void* memory = type.GetSize() <= kInlineSize ? mInline : Heap::Alloc(type.GetSize());
    if (!(value.mpObject ? type.CopyConstruct(memory, value.mpObject) : type.Construct(memory))) {
        if (memory != mInline) Heap::Free(memory);
        return false;
    }
    mpType = &type;
    mpValue = memory;
    return true;
}

void TypedValue::Replace(const void* source) {
    // A type without a default value keeps the one that it has.
    if (!source && !TypedValue().Create({nullptr, mpType})) return;
    mpType->Destroy(mpValue);
    source ? mpType->CopyConstruct(mpValue, source) : mpType->Construct(mpValue);
}

}  // namespace kestrune
