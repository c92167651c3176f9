// What makes an agent pickable with the mouse: a box in the space of the agent's node, and whether game
// picking sees it. Every selectable stands on one list, oldest first. Picking casts the ray of a window
// position from the camera of each selectable's scene: the scene of highest render priority wins, and within
// it the box that the ray enters first. The selectable module gives one to each agent that inherits
// "module_selectable.prop"; it follows the agent's keys "Extents Min", "Extents Max", "Selection Color" and
// "Game Selectable".

#pragma once

#include <optional>

#include "core/linked_list.h"
#include "core/math/bounds.h"
#include "core/math/color.h"
#include "core/weak_ptr.h"
#include "meta/declare.h"
#include "props/key_bindings.h"

namespace kestrune {

class Agent;
class Camera;
class Node;

inline constexpr Symbol kExtentsMinKey{"Extents Min"};
inline constexpr Symbol kExtentsMaxKey{"Extents Max"};
inline constexpr Symbol kSelectionColorKey{"Selection Color"};
inline constexpr Symbol kGameSelectableKey{"Game Selectable"};

class Selectable : public ListNode<Selectable> {
public:
    Selectable();
    Selectable(const Selectable&) = delete;
    Selectable& operator=(const Selectable&) = delete;
    ~Selectable();

    void SetAgent(Agent& agent);
    [[nodiscard]] Agent* GetAgent() const;

    // Null when nothing is hit. Window pixels of the client area.
    [[nodiscard]] static Selectable* GetSelectableAtScreenPos(int x, int y, bool gameSelectableOnly);
    // The ray test alone: hidden agents, disabled input and the game flag do not count.
    [[nodiscard]] bool IsUnderScreenPos(int x, int y) const;
    // The first selectable of the list whose agent it is.
    [[nodiscard]] static Selectable* FindForAgent(const Agent& agent);
    // The node's own, under the empty name; never made here.
    [[nodiscard]] static Selectable* GetSelectable(const Node& node);
    [[nodiscard]] static const LinkedList<Selectable>& GetAll();

    // The selectable module: the set-up of an agent and the module's default keys.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);
    static void FillModuleDefaults(PropertySet& module);
    static void InstallModule();

    bool mbSelected = false;
    bool mbGameSelectable = true;
    // The highlight blinks, slowly or fast; nothing in the engine sets these.
    bool mbBlink = false;
    bool mbFastBlink = false;
    int mSelectionOrder = 0;
    BoundingBox mBoundingBox;
    Color mSelectionColor{0, 1, 0, 1};

private:
    WeakPtr<Agent> mpAgent;
    KeyBindings<Selectable> mKeys{this};
};

// Where a segment from `from` to `to` first enters a box, as the fraction along it: 1 when the end lies
// inside, none when it misses. A start inside the box counts as a miss for picking, so callers test that
// first.
[[nodiscard]] std::optional<float> EnterBox(const BoundingBox& box, const Vector3& from, const Vector3& to);
// The nearest face that the segment crosses on its way in, whether or not its end lies inside.
[[nodiscard]] std::optional<float> CrossBox(const BoundingBox& box, const Vector3& from, const Vector3& to);

// The ray through a window position from the camera, in the space of the node: its start and the point
// 10000 units along it.
struct PickRay {
    Vector3 mFrom;
    Vector3 mTo;
};
[[nodiscard]] std::optional<PickRay> GetPickRay(const Camera& camera, Node& node, int x, int y);

KESTRUNE_REFLECT_OPAQUE(class, Selectable);

}  // namespace kestrune
