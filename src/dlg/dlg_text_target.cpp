#include "dlg/dlg_text_target.h"

#include "props/property_set.h"

namespace kestrune {
namespace {

// Text properties of no kind. Built on first use, so that nothing runs before main.
const PropertySet& NoProperties() {
    static const auto& properties = *new PropertySet();
    return properties;
}

}  // namespace

void SendBracketedID(DlgTextTarget& target, const DlgObjID& id) {
    target.Append("<<", NoProperties());
    target.Append(String("id").append(id.mID.AsString()), NoProperties());
    target.Append(">>", NoProperties());
}

void SendHeading(DlgTextTarget& target, std::string_view label, const DlgObjID& id, Symbol name,
                 bool withID) {
    target.Append(String(label), NoProperties());
    if (withID) {
        SendBracketedID(target, id);
        target.Append(" ", NoProperties());
    }
    target.Append(name.AsString(), NoProperties());
    target.Append("\n\n", NoProperties());
}

void SendEnd(DlgTextTarget& target) {
    target.Append("END", NoProperties());
    target.Append("\n\n", NoProperties());
}

}  // namespace kestrune
