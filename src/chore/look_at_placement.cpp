// Look-ats from look commands: each actor's looks become records on its agent, which are merged, cross-faded
// and placed as procedural look-at resources of rising priority.

#include <algorithm>

#include "acting/actor_agent_mapper.h"
#include "acting/procedural_look_at.h"
#include "acting/style_guide.h"
#include "anim/keyframed_value.h"
#include "chore/acting_command.h"
#include "chore/chore.h"
#include "engine/engine_state.h"
#include "meta/describe.h"
#include "resource/obj_cache_mgr.h"
#include "scene/agent.h"

namespace kestrune {
namespace {

constexpr Symbol kLookAtFadeTime{"Procedural Look At Fade Time"};
constexpr Symbol kLookAtBasePriority{"Procedural Look At Base Priority"};
constexpr Symbol kLookAtPriorityIncrement{"Procedural Look Priority Increment"};
constexpr float kDefaultFade = 0.6f;
constexpr float kMergeGap = 0.75f;
constexpr float kCrossFadeGap = 1.5f;

float LookAtFadeTime() {
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    return preferences ? preferences->Get<float>(kLookAtFadeTime, kDefaultFade) : kDefaultFade;
}

// Names come from a counter, so that they are unique while their objects live and the same from run to run.
String NextLookAtName() {
    static std::uint32_t counter = 0;
    return String(fmt::format("res{:08X}.anm", ++counter));
}

}  // namespace

ChoreResource* ChoreAgent::AddProceduralLookAt(float start, float length, const String& targetAgent,
                                               const String& targetNode, const Vector3& offset, float fade) {
    if (std::fabs(fade) <= 0.000001f) fade = LookAtFadeTime();
    return AddProceduralLookAtWithFades(start, length, targetAgent, targetNode, offset, fade, fade);
}

ChoreResource* ChoreAgent::AddProceduralLookAtWithFades(float start, float length, const String& targetAgent,
                                                        const String& targetNode, const Vector3& offset,
                                                        float fadeIn, float fadeOut) {
    Chore* chore = GetChore();
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (!chore || !cache) return nullptr;
    if (length < fadeIn + fadeOut) fadeIn = fadeOut = length * 0.5f - 0.001f;
    const String name = NextLookAtName();
    (void)cache->CacheObject(name, Procedural_LookAt::CreateWithValue());
    const int index = chore->AddResource(name, 0);
    ChoreResource* resource = chore->GetResource(index);
    if (!resource) return nullptr;
    resource->SetEmbeddedResourceName("Procedural Look At");
    if (start > 0.0f) {
        const int block = resource->AddBlock(start, -1.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, true, 1.0f);
        if (block >= 0) {
            resource->SetBlockSelected(block, true);
            resource->ResizeBlocks(length, true);
        }
        auto* contribution =
            dynamic_cast<KeyframedValue<float>*>(resource->FindControlValue(Symbol("contribution")));
        if (contribution && block >= 0 && block < resource->mBlocks.GetSize()) {
            const float s = resource->mBlocks[block].mStartTime;
            const float e = resource->mBlocks[block].mEndTime;
            contribution->RemoveKeys(start, start + length);
            const bool in = fadeIn > 0.0f;
            const bool out = fadeOut > 0.0f;
            contribution->SetValue(s, 0.0f, in ? eTangentFlat : eTangentStepped);
            contribution->SetValue(in ? s + fadeIn : s + 0.001f, 1.0f, in ? eTangentFlat : eTangentKnot);
            contribution->SetValue(out ? e - fadeOut : e - 0.001f, 1.0f,
                                   out ? eTangentFlat : eTangentStepped);
            contribution->SetValue(e, 0.0f, out ? eTangentFlat : eTangentKnot);
        }
    }
    resource->mResourceProperties.Set(Procedural_LookAt::kTargetAgentKey, targetAgent);
    resource->mResourceProperties.Set(Procedural_LookAt::kTargetAgentNodeKey, targetNode);
    resource->mResourceProperties.Set(Procedural_LookAt::kTargetAgentNodeOffsetKey, offset);
    AddResourceIndex(index);
    return resource;
}

// Look commands are the contexts of kind start; the next command of the actor, of any kind, ends a look.
// Actors are told apart ignoring case, as their contexts are found, or a command that names its own actor in
// another case ("GUIDE look at ...") would place all of that actor's looks once more.
void Chore::AutoActLookAts(ActingCommandSequence& sequence, const String& agentName) {
    ActingCommandSequence contexts;
    sequence.FindContexts(contexts, nullptr, nullptr, agentName.empty() ? nullptr : &agentName);
    std::vector<String> actors;
    for (const auto& context : contexts.mContexts) {
        if (std::ranges::none_of(actors,
                                 [&](const String& actor) { return actor.IsEqualNoCase(context.mActor); }))
            actors.push_back(context.mActor);
    }
    Map<String, std::vector<LookAtRecord>> records;
    for (const String& actor : actors) {
        ActingCommandSequence own;
        contexts.FindContexts(own, nullptr, nullptr, &actor);
        const String agent = ActorAgentMapper::ActorToAgent(actor);
        std::vector<LookAtRecord>& list = records[agent];
        for (std::size_t k = 0; k < own.mContexts.size(); ++k) {
            const auto& context = own.mContexts[k];
            if (context.mCommandType != ActingCommandSequence::Context::eStart) continue;
            LookAtRecord record;
            record.mpChoreAgent = GetAgent(FindAgentIndex(agent));
            record.mStart = context.mTime;
            record.mEnd = k + 1 < own.mContexts.size() ? own.mContexts[k + 1].mTime : mLength;
            String target;
            context.GetStringArgument("looktarget", target);
            if (ActorAgentMapper::IsActor(target)) target = ActorAgentMapper::ActorToAgent(target);
            record.mTargetAgent = target;
            FillLookAtRecord(record);
            list.push_back(record);
        }
    }
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    const float fade = preferences ? preferences->Get<float>(kLookAtFadeTime, kDefaultFade) : kDefaultFade;
    const std::optional<int> base =
        preferences ? preferences->GetKeyValue<int>(kLookAtBasePriority) : std::nullopt;
    const int increment = preferences ? preferences->Get<int>(kLookAtPriorityIncrement, 10) : 10;
    PlaceLookAts(records, base ? *base + 300 : 100, increment, fade);
}

void Chore::FillLookAtRecord(LookAtRecord& record) {
    record.mTargetNode = "LookHere";
    record.mTargetOffset = {};
    const Agent* agent = Agent::FindAgent(record.mTargetAgent);
    if (!agent) {
        Log("Warning, unable to find agent {}. Using default head look at.\n", record.mTargetAgent);
        return;
    }
    if (agent->GetNode() && !agent->FindNode(Symbol("LookHere"))) record.mTargetNode.clear();
    if (const PropertySet* props = agent->GetProps()) {
        if (const String* node = props->GetKeyValuePtr<String>(kLookAtTargetNodeName))
            record.mTargetNode = *node;
        if (const Vector3* offset = props->GetKeyValuePtr<Vector3>(kLookAtTargetNodeOffset))
            record.mTargetOffset = *offset;
    }
}

void Chore::PlaceLookAts(Map<String, std::vector<LookAtRecord>>& records, int basePriority, int increment,
                         float fadeTime) {
    Map<String, StyleGuideRef>* refs = GetStyleGuideRefs();
    for (auto& [agentName, list] : records) {
        if (!refs || list.empty()) continue;
        StyleGuideRef& ref = (*refs)[agentName].Refresh();
        const StyleGuide* guide = ref.mhStyleGuide.GetObject();
        if (!guide || !guide->mbGeneratesLookAts) continue;
        int priority = basePriority;
        const auto place = [&](const LookAtRecord& record, float length, bool inWalk) {
            if (!record.mpChoreAgent) return;
            ChoreResource* resource = record.mpChoreAgent->AddProceduralLookAt(
                record.mStart, length, record.mTargetAgent, record.mTargetNode, record.mTargetOffset, 0.0f);
            if (!resource) return;
            resource->mAAStatus = ChoreResource::eAAGenerated;
            resource->SetPriority(priority);
            if (inWalk) priority += increment;
        };
        LookAtRecord current = list.front();
        for (std::size_t i = 1; i < list.size(); ++i) {
            const LookAtRecord& next = list[i];
            const float gap = next.mStart - current.mEnd;
            if (next.mTargetAgent == current.mTargetAgent && gap < kMergeGap) {
                // A look inside the current one must not cut it short.
                current.mEnd = std::max(current.mEnd, next.mEnd);
                continue;
            }
            const bool crossFade = next.mTargetAgent != current.mTargetAgent && gap < kCrossFadeGap;
            place(current,
                  crossFade ? next.mStart - current.mStart + 2 * fadeTime : current.mEnd - current.mStart,
                  true);
            current = next;
        }
        place(current, current.mEnd - current.mStart, false);
    }
}

}  // namespace kestrune
