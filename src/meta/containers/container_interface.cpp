#include "meta/containers/container_interface.h"

#include "meta/describe.h"

namespace kestrune {
namespace {

ContainerInterface::GoneHook gGoneHook = nullptr;

void CollectFromElements(ContainerInterface& container, Meta::CollectTypedInfo& info) {
    for (int i = 0; i < container.GetSize(); ++i) Meta::CollectTyped(container.GetElementRef(i), info);
}

}  // namespace

void ContainerInterface::SetGoneHook(GoneHook hook) {
    gGoneHook = hook;
}

ContainerInterface::~ContainerInterface() {
    if (gGoneHook) gGoneHook(this);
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
