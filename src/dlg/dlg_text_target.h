// Writing a dialog out as text: a folder or node sends its heading (and, for a node with children, its
// closing line) to a target that the caller supplies. Each piece comes with a property set of text
// properties.

#pragma once

#include "dlg/dlg_obj_id.h"
#include "meta/operation.h"

namespace kestrune {

class PropertySet;

class DlgTextTarget {
public:
    virtual ~DlgTextTarget() = default;
    virtual void Append(const String& text, const PropertySet& properties) = 0;
};

namespace Meta {
inline constexpr MetaOperation<DlgTextTarget&> SendToTextTarget{MetaOperationId::SendToTextTarget,
                                                                MetaResult::eNotHandled};
inline constexpr MetaOperation<DlgTextTarget&> SendToTextTargetAlt1{MetaOperationId::SendToTextTargetAlt1,
                                                                    MetaResult::eNotHandled};
}  // namespace Meta

// "<<", "id" and the identity's text, ">>".
void SendBracketedID(DlgTextTarget& target, const DlgObjID& id);
// The label, the bracketed identity when asked, " " and the name, "\n\n".
void SendHeading(DlgTextTarget& target, std::string_view label, const DlgObjID& id, Symbol name,
                 bool withID = true);
// "END", "\n\n".
void SendEnd(DlgTextTarget& target);

}  // namespace kestrune
