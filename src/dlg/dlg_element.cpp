#include "dlg/dlg_element.h"

#include "meta/describe.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"

namespace kestrune {

bool WriteDlgElement(ObjectRef element, MetaStream& stream) {
    Symbol symbol = element.mpType->GetTypeSymbol();
    Meta::Serialize(symbol, stream);
    return stream.Require(Succeeded(Meta::Serialize(element, stream)), "A dialog element cannot be written.");
}

OwnedObject ReadDlgElementOf(const MetaClassDescription& required, const MetaClassDescription& base,
                             MetaStream& stream, void*& asBase) {
    Symbol symbol;
    Meta::Serialize(symbol, stream);
    if (stream.HasFailed()) return {};
    const MetaClassDescription* type = MetaClassDescription::FindBySymbol(symbol);
    if (!stream.Require(type && type->IsDerivedFrom(&required) && type->IsDerivedFrom(&base),
                        "A dialog element names no class of its kind."))
        return {};
    OwnedObject object = stream.NewObject(*type);
    if (!object) return {};
    const MetaResult result = Meta::Serialize(ObjectRef{object.get(), type}, stream);
    if (!stream.Require(Succeeded(result), "A dialog element cannot be read.")) return {};
    asBase = type->CastToBase(object.get(), &base);
    if (!stream.Require(asBase != nullptr, "A dialog element is not of its kind.")) return {};
    return object;
}

}  // namespace kestrune
