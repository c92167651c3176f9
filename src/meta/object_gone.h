// Whoever may still know the address of an object hears of it as the object goes: a container as it is
// destroyed, and any object that its description destroys or deletes. A higher layer installs the hook at
// start-up; null removes it.
//
// Whoever holds elements of containers by address hears, too, of the memory out of which a container moves or
// frees its elements. Only while someone holds one do the containers report, so that the containers of a game
// that holds none pay a test for it.

#pragma once

#include <atomic>
#include <cstddef>

namespace kestrune::Meta {

using ObjectGoneHook = void (*)(const void* object);
void SetObjectGoneHook(ObjectGoneHook hook);
void ReportObjectGone(const void* object);

// The bytes from first on.
using ElementsGoneHook = void (*)(const void* first, std::size_t bytes);
void SetElementsGoneHook(ElementsGoneHook hook);
void ReportElementsGone(const void* first, std::size_t bytes);

// Adds the change to the count of elements held.
void HoldElements(int change);

namespace detail {
extern std::atomic<int> gHeldElements;
}

[[nodiscard]] inline bool AreElementsHeld() {
    return detail::gHeldElements.load(std::memory_order_relaxed) > 0;
}

}  // namespace kestrune::Meta
