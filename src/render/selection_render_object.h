// The selection highlight of a selectable agent: a translucent box around the agent's selection extents, its
// outline and, while blinking, small discs at the box's corners that face the camera. The selectable module
// makes one for each agent beside the agent's `Selectable`, which it draws from; it finds that selectable on
// its agent's node at each use, so it never holds one that has gone. The highlight fades in and out by the
// process-wide switch, which is off at start; nothing in the engine turns it on, so as shipped the highlight
// never shows.

#pragma once

#include "meta/declare.h"
#include "props/property_set.h"
#include "scene/render_object.h"

namespace kestrune {

class Selectable;

class RenderObject_Selectable : public RenderObjectInterface {
public:
    static constexpr int kRenderLayer = 1000;
    static constexpr float kMaxAmount = 0.5f;
    // Amount per second.
    static constexpr float kFadeRate = 6.0f;

    static void SetHighlightSwitch(bool on);
    [[nodiscard]] static bool IsHighlightSwitchOn();
    // The amount after a frame of the time, moving towards the target without passing it.
    [[nodiscard]] static float StepAmount(float amount, float target, float frameTime);

    // Joins the scene's render list behind everything of its layer or lower.
    explicit RenderObject_Selectable(Scene* scene);
    ~RenderObject_Selectable() override;

    // The selectable module's set-up for the renderer: the scene's own, then a highlight beside the
    // selectable that it made.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);
    static void InstallModule();

    // The selectable on the agent's node; null without an agent, a node or a selectable.
    [[nodiscard]] const Selectable* GetSelectable() const;
    [[nodiscard]] float GetAmount() const { return mAmount; }

    // Fades in pass 0, and draws while the amount is above 0.
    void Render(int pass) override;
    void DoRender(int pass) override;

    bool mbRender = true;

private:
    float mAmount = 0.0f;
    float mTarget = 0.0f;
};

KESTRUNE_REFLECT(class, RenderObject_Selectable);

}  // namespace kestrune
