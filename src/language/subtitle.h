// The timed display of one spoken line: its language resource, the playback controller that times it, and the
// agent whose text shows it. A subtitle lives until its controller completes; the frame's update then
// destroys it. Scripts follow subtitles through four callback lists, each called with the subtitle's id:
// create and destroy, and the begin and end of a sequence, which runs while any subtitle is active. A line
// flagged "Hide Subtitles", or any line while "Enable Subtitles" is off, shows nothing and calls none of
// them. For the main thread only.
//
//     Subtitle::Create(Handle<LanguageResource>("12.langres"), controller);

#pragma once

#include <memory>

#include "anim/playback_controller.h"
#include "core/linked_list.h"
#include "core/ptr.h"
#include "core/weak_ptr.h"
#include "engine/periodic.h"
#include "language/language_database.h"
#include "meta/callback.h"
#include "meta/declare.h"
#include "resource/handle.h"

namespace kestrune {

class Agent;

class Subtitle : public ListNode<Subtitle>, public Periodic {
public:
    // The dialog instance id of a subtitle that no conversation spoke.
    static constexpr int kNoDialogInstance = -1;

    Subtitle(const Subtitle&) = delete;
    Subtitle& operator=(const Subtitle&) = delete;
    ~Subtitle() override;

    // A subtitle on the global list under the next free id, shown while the controller plays. Its create
    // callbacks run, and its sequence begins at once when the controller is already playing.
    static Subtitle* Create(const Handle<LanguageResource>& line, PlaybackController& controller,
                            int dialogInstanceId = kNoDialogInstance);
    // Null when no subtitle has the id.
    [[nodiscard]] static Subtitle* FindByID(int id);
    [[nodiscard]] static const LinkedList<Subtitle>& GetAll();
    // Of the subtitles whose controller contributes, the one nearest to its end, the first of equals,
    // finishes at its next update.
    static void AdvanceActive();
    // Empties the set of active sequences, with a warning when it was not empty. The scene layer runs it when
    // a pending scene opens.
    static void ResetSequences();
    [[nodiscard]] static int GetActiveSequenceCount();
    // Destroys every subtitle without calling a script.
    static void DestroyAll();
    // The scripts' callbacks go before the script host.
    static void ClearCallbacks();

    static CallbackList& GetCreateCallbacks();
    static CallbackList& GetDestroyCallbacks();
    static CallbackList& GetBeginSequenceCallbacks();
    static CallbackList& GetEndSequenceCallbacks();

    [[nodiscard]] int GetID() const { return mID; }
    [[nodiscard]] int GetDialogInstanceID() const { return mDialogInstanceID; }
    [[nodiscard]] Handle<LanguageResource> GetLanguageResource() const { return mhLine; }
    [[nodiscard]] Ptr<PlaybackController> GetController() const { return mpController; }
    [[nodiscard]] Agent* GetDisplayAgent() const { return mpDisplayAgent.Get(); }
    // Whether its line is hidden from the player, which the scripts are not told of.
    [[nodiscard]] bool IsHidden() const { return mbHidden; }
    [[nodiscard]] bool IsAdvancingToEnd() const { return mbAdvanceToEnd; }

    // It finishes at its next update, or, while its controller is paused short of its end, at the first once
    // the controller plays again.
    void AdvanceToEnd() { mbAdvanceToEnd = true; }
    // The agent's text shows the line, paced by the subtitle's controller, unless the line has ended; the
    // previous agent's text lets go of it.
    void BindDisplayAgent(Agent& agent);
    // The spoken part of the line: without director's comments and acting commands.
    [[nodiscard]] String GetDisplayText() const;

    // The frame's update: finishes the advanced subtitle, and destroys the completed one.
    void PeriodicCall() override;

private:
    Subtitle(const Handle<LanguageResource>& line, PlaybackController& controller, int id,
             int dialogInstanceId);

    void OnPlayingState(PlaybackController& controller);
    void OnComplete(PlaybackController& controller);
    void BeginSequence();
    void EndSequence();
    void ReleaseDisplayAgent();
    void Call(CallbackList& list);

    int mID = 0;
    int mDialogInstanceID = kNoDialogInstance;
    Handle<LanguageResource> mhLine;
    Ptr<PlaybackController> mpController;
    WeakPtr<Agent> mpDisplayAgent;
    // What it put on the display agent's text.
    String mShownText;
    bool mbAdvanceToEnd = false;
    bool mbHidden = false;
    bool mbInSequence = false;
    bool mbCompleted = false;
};

KESTRUNE_REFLECT_OPAQUE(class, Subtitle);

}  // namespace kestrune
