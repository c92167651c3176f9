// The style module: an agent's mood. While "Style Idles On" holds, a looping base idle runs under everything,
// and "Style Idle" switches the agent to a palette class of its style guide ("Style Guide"), optionally one
// of its groups in parentheses, or plays an animation or chore file as the idle. "Style Idle" may also name a
// String key of the agent, such as "User Idle 1", that holds one of these. A chore may animate "Style Idle"
// and "Style Guide"; only one chore at a time does each.

#pragma once

#include "anim/playback_controller.h"
#include "core/weak_ptr.h"
#include "meta/declare.h"
#include "props/property_set.h"

namespace kestrune {

class Agent;
class AnimationValueInterfaceBase;

class Style {
public:
    static constexpr Symbol kStyleIdlesOnKey{"Style Idles On"};
    static constexpr Symbol kStyleIdleKey{"Style Idle"};
    static constexpr Symbol kStyleGuideKey{"Style Guide"};
    static constexpr Symbol kStyleBaseIdleKey{"Style Base Idle"};
    static constexpr Symbol kUserIdleKeys[5] = {"User Idle 1", "User Idle 2", "User Idle 3", "User Idle 4",
                                                "User Idle 5"};
    static constexpr int kBaseIdlePriority = -999;

    explicit Style(Agent& agent);
    // A copy holds the same agent, controllers and guide name but is registered nowhere: its end changes
    // nothing of the agent's.
    Style(const Style& other);
    Style& operator=(const Style&) = delete;
    ~Style();

    // For an agent whose properties inherit the module's. Present values are not acted on; changes are.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);
    static void FillDefaults(PropertySet& module);
    // Persistent mode follows the style keys from set-up on, not only while a chore animates them. Once on,
    // it stays on.
    static void UsePersistentBehavior();
    [[nodiscard]] static bool IsPersistent();
    // A new start of the engine begins outside persistent mode.
    static void Shutdown();
    // The idles that the style keys start belong to the dialog instance that runs, which stops them when it
    // goes. Dialogs live above this layer and install the source of its id; without one, or while no dialog
    // runs, the owner is -1.
    using OwnerKeySource = int (*)();
    static void SetOwnerKeySource(OwnerKeySource source);

    // A chore's value of "Style Idle" or "Style Guide" starts to play on the agent. False for a second chore
    // while one already animates the value.
    bool AddAnimatedValue(PlaybackController& controller, const AnimationValueInterfaceBase& value);
    void RemoveAnimatedValue(PlaybackController& controller);

    void ProcessIdleVal(const String& value);
    void ReprocessIdle();
    void StartBaseIdle();
    void StopBaseIdle();
    // Fades the agent's current palette-class idle out.
    void ResetPaletteClassStatus();

    [[nodiscard]] const String& GetStyleGuideName() const { return mStyleGuideName; }
    [[nodiscard]] PlaybackController* GetBaseIdleController() const { return mpBaseIdleController; }

private:
    void OnStyleIdlesOnChanged(bool on);
    void OnStyleIdleChanged(const String& value) { ProcessIdleVal(value); }
    void OnStyleGuideChanged(const String& value);
    void OnUserIdleChanged(const String&) { ReprocessIdle(); }
    void AttachIdleCallback();
    void DetachIdleCallback();
    void AttachGuideCallback();
    void DetachGuideCallback();
    [[nodiscard]] PropertySet* GetProps() const;
    [[nodiscard]] String ResolveIdleName(const String& value) const;
    [[nodiscard]] int GetOwnerKey() const;

    WeakPtr<Agent> mpAgent;
    // The agent's set, which the style's key callbacks stand on; it is still there while the agent's objects
    // end, after the agent has let its weak pointers go.
    PropertySet::WeakRef mpProps;
    Ptr<PlaybackController> mpStyleIdleController;
    Ptr<PlaybackController> mpStyleGuideController;
    Ptr<PlaybackController> mpBaseIdleController;
    String mStyleGuideName;
    bool mbCopy = false;
};

KESTRUNE_REFLECT_OPAQUE(class, Style);

// The class text and the group text of a "Style Idle" value such as "angry (stomping)".
struct StyleIdleName {
    static StyleIdleName Parse(const String& value);

    String mClass;
    String mGroup;
};

}  // namespace kestrune
