#include "anim/animated_value.h"

#include <typeinfo>

#include "meta/describe.h"

namespace kestrune {

ObjectRef AnimationValueInterfaceBase::GetObjectRef() {
    return {dynamic_cast<void*>(this), MetaClassDescription::FindByTypeInfo(typeid(*this))};
}

void Describe(TypeBuilder<AnimationValueInterfaceBase>& type) {
    type.Member("mName", &AnimationValueInterfaceBase::mName)
        .Member("mFlags", &AnimationValueInterfaceBase::mFlags);
}

}  // namespace kestrune
