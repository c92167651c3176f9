// The idles of a style at run time. A status is one idle on one agent; an agent's statuses form a chain in
// start order whose last one is its current idle. A new idle starts one priority step above the one it
// replaces, at the same relative phase, and fades in; only when it is fully in does the old one fade out,
// after which the new one takes the old one's priority. Every status updates once a frame; a monitor deletes
// those that have finished. A status whose agent goes ends with it, so that an agent made again under that
// name, by a room entered again or a loaded game, starts its idles afresh.

#pragma once

#include <map>
#include <memory>
#include <vector>

#include "acting/acting_palette_class.h"
#include "anim/playback_controller.h"
#include "core/weak_ptr.h"
#include "engine/periodic.h"

namespace kestrune {

class Agent;

class ActingPaletteClass::PaletteClassStatus final : public Periodic {
public:
    enum State : int {
        ePending = 1,
        eTransitioningIn = 2,
        eActive = 3,
        eTransitioningOut = 4,
        eFinished = 5
    };
    enum Kind : int { ePaletteClassIdle = 1, eExplicitIdle = 2 };

    static constexpr int kFirstPriority = -600;

    PaletteClassStatus() = default;
    ~PaletteClassStatus() override;

    void PeriodicCall() override { Update(); }
    void Update();
    void TransitionIn();
    // A fade time of -1 takes the group's transition time.
    void TransitionOut(float fadeTime);
    void Stop();
    void Detach();
    // What its destruction does: its successors stop waiting for it, and it finishes.
    void Retire();
    [[nodiscard]] const ActingPaletteGroup* GetGroup() const;
    // The agent that the idle started on has gone since.
    [[nodiscard]] bool HasLostItsAgent() const;
    // The controller that plays the idle has ended, killed or faded out to its end by a script.
    [[nodiscard]] bool HasLostItsController() const;

    String mAgentName;
    ActingPaletteClass* mpPaletteClass = nullptr;
    int mPaletteGroupID = UID::InvalidID;
    Ptr<PlaybackController> mpController;
    PaletteClassStatus* mpPrevStatus = nullptr;
    int mOwnerKey = -1;
    State mState = ePending;
    int mPriority = kFirstPriority;
    HandleBase mhResource;
    AnimOrChore mExplicitIdle;
    Kind mKind = ePaletteClassIdle;
    // While its idle starts, which may load: a load may run the loading call, whose script may read its guide
    // again, and a status to be deleted meanwhile is only retired, for the monitor to delete.
    bool mbStarting = false;

private:
    void OnPrevStatusStopped(PaletteClassStatus& stopped);
    void RunEndCallbacks();

    // The statuses that wait for this one to stop.
    std::vector<PaletteClassStatus*> mSuccessors;
    WeakPtr<Agent> mpAgent;
    bool mbStartedOnAgent = false;
};

// The registry of every agent's statuses, by agent name.
using AgentStatusRegistry =
    std::map<String, std::vector<std::unique_ptr<ActingPaletteClass::PaletteClassStatus>>>;

}  // namespace kestrune
