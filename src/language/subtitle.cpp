#include "language/subtitle.h"

#include <climits>
#include <set>

#include "anim/playback_controller.h"
#include "core/console.h"
#include "engine/engine_options.h"
#include "language/language_db.h"
#include "meta/describe.h"
#include "props/property_set.h"
#include "render/text/text_render_object.h"
#include "scene/agent.h"

namespace kestrune {
namespace {

struct SubtitleState {
    LinkedList<Subtitle> mList;
    CallbackList mCreate;
    CallbackList mDestroy;
    CallbackList mBeginSequence;
    CallbackList mEndSequence;
    // The keys of the subtitles that are being shown.
    std::set<String> mActiveSequences;
    int mLastID = 0;
    // Last, so that the subtitles that are left at exit go while the rest is still there.
    std::vector<std::unique_ptr<Subtitle>> mOwned;
};

SubtitleState& State() {
    static SubtitleState state;
    return state;
}

// From 1 upwards, past the ids in use, and from the largest back to 1.
int NextFreeID() {
    SubtitleState& state = State();
    do {
        state.mLastID = state.mLastID == INT_MAX ? 1 : state.mLastID + 1;
    } while (Subtitle::FindByID(state.mLastID));
    return state.mLastID;
}

RenderObject_Text* TextOf(const Agent* agent) {
    return agent && agent->GetNode() ? agent->GetNode()->GetObject<RenderObject_Text>() : nullptr;
}

}  // namespace

Subtitle::Subtitle(const Handle<LanguageResource>& line, PlaybackController& controller, int id,
                   int dialogInstanceId)
    : mID(id), mDialogInstanceID(dialogInstanceId), mhLine(line), mpController(&controller) {
    const LanguageResource* resource = mhLine.GetObject();
    mbHidden = !GameEngine::GetOptions().mbSubtitlesEnabled ||
               (resource && resource->mFlags.Has(LanguageRes::kHideSubtitles));
    State().mList.PushBack(this);
    // A controller that has completed already never calls back: the subtitle goes at the next update.
    if (controller.mFlags.Has(PlaybackController::kCompleted)) {
        mbCompleted = true;
        mpController = nullptr;
        return;
    }
    controller.mCompletionCallbacks.Add(
        std::make_unique<Method1<Subtitle, PlaybackController&>>(this, &Subtitle::OnComplete));
    controller.mPlayingStateCallbacks.Add(
        std::make_unique<Method1<Subtitle, PlaybackController&>>(this, &Subtitle::OnPlayingState));
}

Subtitle::~Subtitle() {
    ReleaseDisplayAgent();
    if (mpController) {
        mpController->mCompletionCallbacks.RemoveAllOf(this);
        mpController->mPlayingStateCallbacks.RemoveAllOf(this);
    }
    if (mbInSequence) State().mActiveSequences.erase(String(std::to_string(mID)));
}

Subtitle* Subtitle::Create(const Handle<LanguageResource>& line, PlaybackController& controller,
                           int dialogInstanceId) {
    auto owned = std::unique_ptr<Subtitle>(new Subtitle(line, controller, NextFreeID(), dialogInstanceId));
    Subtitle* subtitle = owned.get();
    State().mOwned.push_back(std::move(owned));
    subtitle->Call(GetCreateCallbacks());
    // A create callback may have ended the controller, and with it the subtitle.
    if (FindByID(subtitle->mID) == subtitle && controller.IsRootPlaying() && !subtitle->mbCompleted)
        subtitle->BeginSequence();
    return FindByID(subtitle->mID) == subtitle ? subtitle : nullptr;
}

Subtitle* Subtitle::FindByID(int id) {
    for (Subtitle& subtitle : State().mList) {
        if (subtitle.mID == id) return &subtitle;
    }
    return nullptr;
}

const LinkedList<Subtitle>& Subtitle::GetAll() {
    return State().mList;
}

void Subtitle::AdvanceActive() {
    Subtitle* nearest = nullptr;
    float nearestRemaining = 0.0f;
    for (Subtitle& subtitle : State().mList) {
        const PlaybackController* controller = subtitle.mpController.Get();
        if (!controller || !(controller->GetContribution() > 0.0f)) continue;
        const float remaining = controller->mLength - controller->GetTime();
        if (!nearest || remaining < nearestRemaining) nearest = &subtitle, nearestRemaining = remaining;
    }
    if (nearest) nearest->AdvanceToEnd();
}

void Subtitle::ResetSequences() {
    SubtitleState& state = State();
    if (!state.mActiveSequences.empty())
        Log("Warning, subtitle sequence description is active at time of reset\n");
    state.mActiveSequences.clear();
    for (Subtitle& subtitle : state.mList) subtitle.mbInSequence = false;
}

int Subtitle::GetActiveSequenceCount() {
    return static_cast<int>(State().mActiveSequences.size());
}

void Subtitle::DestroyAll() {
    SubtitleState& state = State();
    std::vector<std::unique_ptr<Subtitle>> owned = std::move(state.mOwned);
    owned.clear();
    state.mActiveSequences.clear();
}

void Subtitle::ClearCallbacks() {
    GetBeginSequenceCallbacks().Clear();
    GetEndSequenceCallbacks().Clear();
    GetCreateCallbacks().Clear();
    GetDestroyCallbacks().Clear();
}

CallbackList& Subtitle::GetCreateCallbacks() {
    return State().mCreate;
}

CallbackList& Subtitle::GetDestroyCallbacks() {
    return State().mDestroy;
}

CallbackList& Subtitle::GetBeginSequenceCallbacks() {
    return State().mBeginSequence;
}

CallbackList& Subtitle::GetEndSequenceCallbacks() {
    return State().mEndSequence;
}

String Subtitle::GetDisplayText() const {
    const LanguageResource* line = mhLine.GetObject();
    String text = line ? line->GetText() : String();
    text.StripBracketedText();
    return text;
}

void Subtitle::BindDisplayAgent(Agent& agent) {
    if (mpDisplayAgent.Get() == &agent) return;
    ReleaseDisplayAgent();
    mpDisplayAgent = WeakPtr<Agent>(&agent);
    // A line that has ended shows nothing: without its controller, nothing would take the text down again.
    if (mbHidden || mbCompleted || !TextOf(&agent)) return;
    // The line's load may run the loading call, whose script may remove the agent, or end the line: the text
    // is read first, and the agent's text object found again after.
    const String shown = GetDisplayText();
    RenderObject_Text* text = TextOf(mpDisplayAgent.Get());
    if (!text || mbCompleted) return;
    mShownText = shown;
    text->SetText(mShownText);
    text->SetPlaybackController(mpController.Get());
}

void Subtitle::ReleaseDisplayAgent() {
    RenderObject_Text* text = TextOf(mpDisplayAgent.Get());
    mpDisplayAgent = WeakPtr<Agent>();
    if (!text || !mpController) return;
    // A script may have unbound the text from the controller, which leaves the line on show until it ends;
    // a text that another controller paces shows another line.
    const PlaybackController* pacing = text->GetPlaybackController();
    if (pacing && pacing != mpController.Get()) return;
    text->SetPlaybackController(nullptr);
    // The line may read otherwise by now, in another language.
    if (text->mText == mShownText) text->SetText(String());
}

void Subtitle::PeriodicCall() {
    if (mbCompleted) {
        EndSequence();
        // The destroy callbacks may destroy every subtitle, this one among them.
        const int id = mID;
        Call(GetDestroyCallbacks());
        if (FindByID(id) != this) return;
        std::vector<std::unique_ptr<Subtitle>>& owned = State().mOwned;
        for (auto it = owned.begin(); it != owned.end(); ++it) {
            if (it->get() == this) {
                const std::unique_ptr<Subtitle> dying = std::move(*it);
                owned.erase(it);
                return;
            }
        }
        return;
    }
    // The controller ends at its next update, with its end and completion callbacks. One paused short of its
    // end would only run its end callbacks there, and run them again on reaching its end once it plays on: it
    // is advanced when it plays again.
    PlaybackController* controller = mpController.Get();
    if (!mbAdvanceToEnd || !controller) return;
    const float end = controller->GetPlayRangeEnd();
    if (controller->mFlags.Has(PlaybackController::kPaused) && controller->GetTime() < end) return;
    mbAdvanceToEnd = false;
    controller->SetTime(end);
    controller->mFlags.Set(PlaybackController::kEndReached);
}

void Subtitle::OnPlayingState(PlaybackController& controller) {
    if (controller.IsRootPlaying() && !mbCompleted) BeginSequence();
}

// The scripts hear of the end at the next update; the controller and the text are let go of at once, so that
// the controller can go with the pass that completed it.
void Subtitle::OnComplete(PlaybackController&) {
    mbCompleted = true;
    ReleaseDisplayAgent();
    mpController->mCompletionCallbacks.RemoveAllOf(this);
    mpController->mPlayingStateCallbacks.RemoveAllOf(this);
    mpController = nullptr;
}

void Subtitle::BeginSequence() {
    if (mbInSequence || mbHidden) return;
    mbInSequence = true;
    SubtitleState& state = State();
    const bool first = state.mActiveSequences.empty();
    state.mActiveSequences.insert(String(std::to_string(mID)));
    if (first) Call(GetBeginSequenceCallbacks());
}

void Subtitle::EndSequence() {
    if (!mbInSequence) return;
    mbInSequence = false;
    SubtitleState& state = State();
    if (state.mActiveSequences.erase(String(std::to_string(mID))) && state.mActiveSequences.empty())
        Call(GetEndSequenceCallbacks());
}

void Subtitle::Call(CallbackList& list) {
    if (mbHidden) return;
    int id = mID;
    list.Call(RefTo(id));
}

}  // namespace kestrune
