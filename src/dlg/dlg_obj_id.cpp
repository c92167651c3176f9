#include "dlg/dlg_obj_id.h"

#include "meta/describe.h"
#include "meta/operations.h"
#include "platform/unique_id.h"

namespace kestrune {

DlgObjID DlgObjID::GenerateNew() {
    // 128 random bits: no other run, and no other dialog, makes the same text.
    for (;;) {
        const DlgObjID id(Symbol{platform::NewUniqueIdText()});
        if (!id.IsNull() && !id.mID.IsEmpty()) return id;
    }
}

void Describe(TypeBuilder<DlgObjID>& type) {
    type.Member("mID", &DlgObjID::mID);
}

void Describe(TypeBuilder<DlgObjIDOwner>& type) {
    type.Member("mDlgObjID", &DlgObjIDOwner::mDlgObjID, MemberFlag::kEditorHidden);
    type.On(Meta::Generate, [](ObjectRef self) {
        static_cast<DlgObjIDOwner*>(self.mpObject)->GenerateNewID();
        return Meta::Generate.ForEachMember(self);
    });
}

void Describe(TypeBuilder<DlgNodeLink>& type) {
    type.Base<DlgObjIDOwner>().Member("mRequiredCCType", &DlgNodeLink::mRequiredCCType);
    // A link keeps naming its target.
    type.On(Meta::Generate, [](DlgNodeLink&) {});
}

void Describe(TypeBuilder<DlgChainHead>& type) {
    type.Base<DlgObjIDOwner>().Member("mLink", &DlgChainHead::mLink);
}

}  // namespace kestrune
