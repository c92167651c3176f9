// Whoever may still know the address of an object hears of it as the object goes: a container as it is
// destroyed, and any object that its description destroys or deletes. A higher layer installs the hook at
// start-up; null removes it.

#pragma once

namespace kestrune::Meta {

using ObjectGoneHook = void (*)(const void* object);
void SetObjectGoneHook(ObjectGoneHook hook);
void ReportObjectGone(const void* object);

}  // namespace kestrune::Meta
