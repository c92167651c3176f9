#include "meta/containers/container_interface.h"

#include "meta/describe.h"
#include "meta/object_gone.h"

namespace kestrune {
namespace {

void CollectFromElements(ContainerInterface& container, Meta::CollectTypedInfo& info) {
    for (int i = 0; i < container.GetSize(); ++i) Meta::CollectTyped(container.GetElementRef(i), info);
}

}  // namespace

ContainerInterface::~ContainerInterface() {
    Meta::ReportObjectGone(this);
}

String ContainerInterface::GetElementName(int index) const {
    if (!IsKeyed()) return String(index);
    const ValueRef key{GetKey(index), GetContainerKeyClassDescription()};
    return key.mpObject && key.mpType != &GetBlankType() ? Meta::GetText(key) : String();
}

void Describe(TypeBuilder<ContainerInterface>& type) {
    type.On(Meta::ScriptLock, Meta::DoNothing)
        .On(Meta::ScriptUnlock, Meta::DoNothing)
        .On(Meta::CollectTyped, CollectFromElements);
}

}  // namespace kestrune
