#include "acting/palette_class_status.h"

#include <cmath>

#include "acting/idle_player.h"
#include "acting/style.h"
#include "scene/agent.h"

namespace kestrune {
namespace {

constexpr float kQuickFade = 0.01f;
constexpr std::string_view kPlayCaller = "ActingPaletteClass::PaletteClassStatus::TransitionIn::local::Play";

using Status = ActingPaletteClass::PaletteClassStatus;

AgentStatusRegistry& GetRegistry() {
    static AgentStatusRegistry registry;
    return registry;
}

class StatusMonitor final : public Periodic {
public:
    void PeriodicCall() override { ActingPaletteClass::RemoveFinishedStatuses(); }
};

std::unique_ptr<StatusMonitor>& GetMonitor() {
    static std::unique_ptr<StatusMonitor> monitor;
    return monitor;
}

Status* LastStatusOf(const String& agentName) {
    const auto found = GetRegistry().find(agentName);
    return found == GetRegistry().end() || found->second.empty() ? nullptr : found->second.back().get();
}

// The current status of the agent of that name; one that the agent of an earlier life left, or whose idle a
// script ended, ends first.
Status* CurrentStatusOf(const String& agentName) {
    Status* status = LastStatusOf(agentName);
    if (status && status->mState != Status::eFinished &&
        (status->HasLostItsAgent() || status->HasLostItsController()))
        status->Stop();
    return status;
}

// The new status follows prev while prev has not finished, one priority step above it.
Status& AddStatus(const String& agentName, Status* prev, int ownerKey) {
    auto& statuses = GetRegistry()[agentName];
    statuses.push_back(std::make_unique<Status>());
    Status& status = *statuses.back();
    status.mAgentName = agentName;
    status.mpPrevStatus = prev && prev->mState != Status::eFinished ? prev : nullptr;
    status.mOwnerKey = ownerKey;
    status.mState = Status::ePending;
    status.mPriority = status.mpPrevStatus ? status.mpPrevStatus->mPriority + 1 : Status::kFirstPriority;
    return status;
}

// Each status leaves its list before it is destroyed, so that its destructor sees a consistent registry.
template <class Predicate>
void DeleteStatuses(Predicate doomed) {
    for (auto& [name, statuses] : GetRegistry()) {
        for (std::size_t i = 0; i < statuses.size();) {
            if (!doomed(*statuses[i])) {
                ++i;
                continue;
            }
            if (statuses[i]->mbStarting) {
                statuses[i]->Retire();
                ++i;
                continue;
            }
            const std::unique_ptr<Status> status = std::move(statuses[i]);
            statuses.erase(statuses.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

}  // namespace

bool ActingPaletteClass::PlayPaletteClassIdle(const String& agentName, const HandleBase& resource,
                                              ActingPaletteClass* paletteClass, int groupID, int ownerKey) {
    Status* prev = CurrentStatusOf(agentName);
    const ActingPaletteGroup* group = nullptr;
    if (paletteClass) {
        group = paletteClass->FindGroupByID(groupID);
        if (!group) group = paletteClass->GetDefaultPaletteGroup();
        if (group) groupID = group->miUniqueID;
    }
    if (prev && prev->mKind == Status::ePaletteClassIdle && prev->mpPaletteClass == paletteClass &&
        prev->mPaletteGroupID == groupID && prev->mState <= Status::eActive)
        return false;
    if (!paletteClass) {
        if (prev) prev->TransitionOut(-1.0f);
        return true;
    }
    Status& status = AddStatus(agentName, prev, ownerKey);
    status.mpPaletteClass = paletteClass;
    status.mPaletteGroupID = groupID;
    status.mhResource = resource;
    status.mKind = Status::ePaletteClassIdle;
    status.Update();
    return true;
}

bool ActingPaletteClass::PlayIdle(const String& agentName, AnimOrChore idle, int ownerKey) {
    // Loaded before the current status is taken: the load may run the loading call, whose script may end it.
    const bool available = idle.HasObject();
    Status* prev = CurrentStatusOf(agentName);
    const bool named = !idle.GetName().empty();
    if (prev && prev->mKind == Status::eExplicitIdle && prev->mState <= Status::eActive &&
        !prev->mExplicitIdle.GetName().empty() && prev->mExplicitIdle.HasObject() && named && !available)
        return false;
    if (named) {
        Status& status = AddStatus(agentName, prev, ownerKey);
        status.mExplicitIdle = idle;
        status.mKind = Status::eExplicitIdle;
        status.Update();
    } else if (prev) {
        prev->TransitionOut(-1.0f);
    }
    return true;
}

bool ActingPaletteClass::GetCurrentStatus(const String& agentName, PaletteClassStatus*& out) {
    out = LastStatusOf(agentName);
    return out != nullptr;
}

void ActingPaletteClass::StopIdlesForOwner(int ownerKey) {
    for (auto& [name, statuses] : GetRegistry()) {
        bool stopped = false;
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            if (statuses[i]->mOwnerKey != ownerKey) continue;
            statuses[i]->TransitionOut(-1.0f);
            statuses[i]->Stop();
            stopped = true;
        }
        const Agent* agent = stopped ? Agent::FindAgent(name) : nullptr;
        if (PropertySet* props = agent ? agent->GetProps() : nullptr) {
            props->Set(Style::kStyleIdlesOnKey, false);
            props->Set(Style::kStyleIdleKey, String());
            props->Set(Style::kStyleGuideKey, String());
        }
    }
    RemoveFinishedStatuses();
}

void ActingPaletteClass::RemoveFinishedStatuses() {
    DeleteStatuses([](const Status& status) { return status.mState == Status::eFinished; });
}

void ActingPaletteClass::DeleteAllStatuses() {
    DeleteStatuses([](const Status&) { return true; });
}

// The idles that the statuses play fade out first, since once their statuses are gone nothing would end them.
void ActingPaletteClass::DeleteStatusesOf(const ActingPaletteClass& paletteClass) {
    for (const auto& [name, statuses] : GetRegistry()) {
        for (const std::unique_ptr<Status>& status : statuses) {
            if (status->mpPaletteClass == &paletteClass && status->mpController &&
                (status->mState == Status::eTransitioningIn || status->mState == Status::eActive))
                status->TransitionOut(-1.0f);
        }
    }
    DeleteStatuses([&](const Status& status) { return status.mpPaletteClass == &paletteClass; });
}

void ActingPaletteClass::InitializeStatuses() {
    if (!GetMonitor()) GetMonitor() = std::make_unique<StatusMonitor>();
}

void ActingPaletteClass::ShutdownStatuses() {
    DeleteAllStatuses();
    GetRegistry().clear();
    GetMonitor().reset();
}

Status::~PaletteClassStatus() {
    Retire();
}

void Status::Retire() {
    RunEndCallbacks();
    Detach();
}

const ActingPaletteGroup* Status::GetGroup() const {
    return mpPaletteClass ? mpPaletteClass->FindGroupByID(mPaletteGroupID) : nullptr;
}

bool Status::HasLostItsAgent() const {
    return mbStartedOnAgent && !mpAgent.Get();
}

bool Status::HasLostItsController() const {
    return mpController && mpController->mFlags.Has(PlaybackController::kCompleted);
}

void Status::Update() {
    if (mState != eFinished && HasLostItsAgent()) return Stop();
    if (mState == ePending) TransitionIn();
    const float contribution = mpController ? mpController->GetContribution() : 0.0f;
    if (mState == eTransitioningIn && contribution >= 0.999999f && contribution <= 1.000001f) {
        if (mpPrevStatus) mpPrevStatus->TransitionOut(kQuickFade);
        mState = eActive;
    }
    if (mState == eTransitioningOut && mpController && std::fabs(contribution) <= 1e-6f) Stop();
}

void Status::TransitionIn() {
    const ActingPaletteGroup* group = GetGroup();
    const ActingPaletteGroup* prevGroup = mpPrevStatus ? mpPrevStatus->GetGroup() : nullptr;
    const float time = ActingPaletteGroup::GetTransitionTime(prevGroup, group);
    if (mpPrevStatus) mpPrevStatus->mSuccessors.push_back(this);

    const AnimOrChore idle = !mExplicitIdle.GetName().empty() ? mExplicitIdle
                             : group                          ? group->mIdle
                                                              : AnimOrChore();
    const AnimOrChore talkingIdle = group ? group->mTalkingIdle : AnimOrChore();
    mbStarting = true;
    Ptr<PlaybackController> controller =
        IdlePlayer::Play(idle, mPriority, mAgentName, mhResource, time, kPlayCaller);
    mbStarting = false;
    // Retired meanwhile: nothing would end the idle.
    if (mState == eFinished) {
        if (controller) controller->FadeOut(kQuickFade);
        return;
    }
    mpController = controller;
    if (mpController) mState = eTransitioningIn;

    Agent* agent = Agent::FindAgent(mAgentName);
    mpAgent = agent;
    mbStartedOnAgent = agent != nullptr;
    if (PropertySet* props = agent ? agent->GetProps() : nullptr) props->Set(kTalkingIdle, talkingIdle);

    // The new idle takes up the old one's phase, where the old one has a length to measure it by.
    const PlaybackController* previous = mpPrevStatus ? mpPrevStatus->mpController.Get() : nullptr;
    if (mpController && previous && previous->mLength >= PlaybackController::kMinLength)
        mpController->SetTimePercent(previous->GetTime() / previous->mLength);

    if (mState != eTransitioningIn) {
        if (mpPrevStatus) mpPrevStatus->TransitionOut(kQuickFade);
        mState = eActive;
    }
}

void Status::TransitionOut(float fadeTime) {
    if (!mpController || (mState != eTransitioningIn && mState != eActive)) return Stop();
    if (std::fabs(fadeTime + 1.0f) < 1e-6f)
        fadeTime = ActingPaletteGroup::GetTransitionTime(GetGroup(), nullptr);
    mpController->FadeOut(fadeTime);
    mState = eTransitioningOut;
}

void Status::Stop() {
    if (mpPrevStatus) mpPrevStatus->TransitionOut(kQuickFade);
    mState = eActive;
    RunEndCallbacks();
    Detach();
}

void Status::Detach() {
    if (mpPrevStatus) std::erase(mpPrevStatus->mSuccessors, this);
    mpPrevStatus = nullptr;
    mState = eFinished;
    mpController = nullptr;
    mpPaletteClass = nullptr;
}

void Status::RunEndCallbacks() {
    for (PaletteClassStatus* successor : std::vector(mSuccessors)) successor->OnPrevStatusStopped(*this);
}

void Status::OnPrevStatusStopped(PaletteClassStatus& stopped) {
    mPriority = stopped.mPriority;
    if (mpController) mpController->SetPriority(mPriority);
    std::erase(stopped.mSuccessors, this);
    mpPrevStatus = nullptr;
}

}  // namespace kestrune
