// The selection highlight of a selectable agent: a translucent box around the agent's selection extents, its
// outline and, while blinking, small discs at the box's corners that face the camera. The selectable module
// makes one for each agent beside the agent's selectable, which keeps the highlight's description up to
// date. The highlight fades in and out by the process-wide switch, which is off at start; nothing in the
// engine turns it on, so as shipped the highlight never shows.

#pragma once

#include "core/math/color.h"
#include "core/math/vector.h"
#include "meta/declare.h"
#include "scene/render_object.h"

namespace kestrune {

// What the highlight draws from: the box in the space of the agent's node, the colour and the flags.
struct SelectionHighlight {
    Vector3 mMin{-0.5f, -0.5f, -0.5f};
    Vector3 mMax{0.5f, 0.5f, 0.5f};
    Color mColor{1, 1, 0, 1};
    bool mbGameSelectable = true;
    bool mbBlink = false;
    bool mbFastBlink = false;
};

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

    // The description lives beside this object on the agent's node, and goes with it.
    void SetSelectable(const SelectionHighlight* selectable) { mpSelectable = selectable; }
    [[nodiscard]] float GetAmount() const { return mAmount; }

    // Fades in pass 0, and draws while the amount is above 0.
    void Render(int pass) override;
    void DoRender(int pass) override;

    bool mbRender = true;

private:
    const SelectionHighlight* mpSelectable = nullptr;
    float mAmount = 0.0f;
    float mTarget = 0.0f;
};

KESTRUNE_REFLECT(class, RenderObject_Selectable);

}  // namespace kestrune
