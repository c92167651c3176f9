// The marking of selectable agents while a selection dims the rest of the picture. An agent whose set
// inherits the after-effect module carries an AfterEffect, whose flag follows the agent's "Selectable" key
// (and the script function that sets it directly). The scene's selection mask draws, for each agent so
// marked, the dimming texture over the screen rectangle of the agent's extents box; the dim-selection effect
// then darkens everything outside the mask.

#pragma once

#include <optional>

#include "core/linked_list.h"
#include "core/math/vector.h"
#include "core/weak_ptr.h"
#include "meta/declare.h"
#include "props/key_bindings.h"
#include "render/render_device.h"

namespace kestrune {

class Agent;

class AfterEffect : public ListNode<AfterEffect> {
public:
    // The after-effect module's set-up, and its slot in the module table.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);
    static void InstallModule();
    // How many after-effect objects live.
    [[nodiscard]] static int GetCount();

    AfterEffect();
    // A copy is a new default object: the agent and its key callback stay with the original.
    AfterEffect(const AfterEffect&);
    AfterEffect& operator=(const AfterEffect&) = delete;
    ~AfterEffect();

    // Follows the agent's "Selectable" key from now on, starting with its current value.
    void SetAgent(Agent* agent);
    [[nodiscard]] Agent* GetAgent() const;

    bool mSelectable = false;

private:
    WeakPtr<Agent> mpAgent;
    KeyBindings<AfterEffect> mKeys{this};
};

KESTRUNE_REFLECT(class, AfterEffect);

// The rectangle of the view, with its origin at the top left, that covers the projected fractions; none when
// it is narrower or lower than a pixel, or its edges or size lie beyond what an int holds.
[[nodiscard]] std::optional<RenderDevice::Box> DimSelectionRect(const RenderDevice::Rect& view,
                                                                const Vector2& min, const Vector2& max);

// Draws the dimming quad over the screen rectangle of a selectable agent's extents box; whether it drew. An
// agent without a set flag, without both extents keys or without a camera draws nothing, and so does a box
// that reaches the camera's plane.
bool DrawAgentDimSelection(Agent* agent);

}  // namespace kestrune
