// Gestures from an agent's style guide: the palettes of the agent's palette group, each active always, while
// the agent talks or while it listens, place their acting resources one after another as chore resources.

#include <algorithm>
#include <cmath>

#include "acting/acting_palette_class.h"
#include "anim/keyframed_value.h"
#include "chore/chore.h"
#include "core/random.h"
#include "script/loading_call.h"

namespace kestrune {
namespace {

constexpr int kStyleValueFlags = 0x1020;
constexpr int kAddChoreAgentsAndBind = 3;
constexpr int kGestureTangentMode = 4;
constexpr int kMaxFailedPicks = 20;

bool IsUnset(float value) {
    return value >= -1.000001f && value <= -0.999999f;
}

// Takes the palettes' acting resources out and loads them, locked while `held` lives, so that placing them
// loads nothing more. A load may run the loading call, whose script may read the guide or the chore again and
// so delete the palettes, the chore and its agent: the answer is false when the call ran.
bool LoadActingResources(const std::vector<ActingPalette*>& palettes, DependantResources& held) {
    const std::uint64_t calls = LoadingCall::GetRunCount();
    for (const ActingPalette* palette : palettes) palette->CollectDependantResources(held);
    for (auto& entry : held) {
        entry.first.Lock();
        (void)entry.first.Load();
    }
    return LoadingCall::GetRunCount() == calls;
}

}  // namespace

void Chore::SetAgentStringKey(ChoreAgent& agent, const String& valueName, const String& value, float time,
                              int newValueFlags) {
    ChoreResource* resource = agent.GetAgentResource(true);
    if (!resource) return;
    Animation& animation = resource->mControlAnimation;
    AnimationValueInterfaceBase* found = animation.FindAnimatedValue(Symbol(valueName));
    if (!found) {
        auto created = std::make_unique<KeyframedValue<String>>();
        created->mName = Symbol(valueName);
        created->AddFlags(static_cast<std::uint32_t>(newValueFlags));
        found = &animation.AddValue(std::move(created));
    }
    found->RemoveKeys(time - 1e-6f, time + 1e-6f);
    if (!value.empty()) found->SetValue(&value, FindType<String>(), time, eTangentUnknown);
}

void Chore::AddStyleIdleKey(ChoreAgent& agent, const String& paletteClass, const String& group, float time) {
    const String value =
        group.empty() ? paletteClass : String(String(paletteClass).append("(").append(group).append(")"));
    SetAgentStringKey(agent, "Style Idle", value, time, kStyleValueFlags);
}

void Chore::AddStyleGuideKey(ChoreAgent& agent, const String& value, float time) {
    SetAgentStringKey(agent, "Style Guide", value, time, kStyleValueFlags);
}

void Chore::IntersectRanges(DCArray<TRange<float>>& out, const DCArray<TRange<float>>& a,
                            const DCArray<TRange<float>>& b) {
    if (a.IsEmpty() || b.IsEmpty()) return;
    int j = 0;
    for (const TRange<float>& range : a) {
        while (j < b.GetSize()) {
            const TRange<float>& other = b[j];
            const TRange<float> both{std::max(range.min, other.min), std::min(range.max, other.max)};
            if (both.max > both.min) out.Append(both);
            if (range.max < other.max) break;
            ++j;
        }
    }
}

void Chore::GetGaps(DCArray<TRange<float>>& out, const DCArray<TRange<float>>& ranges) const {
    float from = 0.0f;
    for (const TRange<float>& range : ranges) {
        if (range.min - from > 1e-6f) out.Append({from, range.min});
        from = range.max;
    }
    if (mLength - from > 1e-6f) out.Append({from, mLength});
}

bool Chore::FitGestureScale(float& scale, float length, float preDelay, float postDelay,
                            const TRange<float>& scaleRange, float available) {
    // Written so that a room or a scale of no number fits nothing, else a range without an end would take
    // gestures without end.
    const float room = available - preDelay - postDelay;
    if (!(room >= scaleRange.min * length)) {
        scale = -1.0f;
        return false;
    }
    scale = scaleRange.Random();
    if (length * scale > room) scale = (room - 0.0001f) / length;
    return true;
}

// A class without the reference's group uses the group that it draws and keeps, else its default group.
void Chore::AutoActAgentGestures(ChoreAgent& agent, StyleGuideRef* ref, const std::vector<AgentBlock>* lines,
                                 const DCArray<TRange<float>>* ranges) {
    // The guide's load may run the loading call, whose script may read this chore again.
    const std::uint64_t calls = LoadingCall::GetRunCount();
    ActingPaletteClass* paletteClass = ref ? ref->GetPaletteClass() : nullptr;
    if (LoadingCall::GetRunCount() != calls) return;
    if (!paletteClass) {
        Log("Chore::AutoActAgentGestures error: style guide reference provided for agent \"{}\" with no "
            "palette "
            "class\n",
            agent.mAgentName);
        return;
    }
    ActingPaletteGroup* group = paletteClass->FindGroupByID(ref->mPaletteClassGroupUID);
    if (!group) group = paletteClass->ChooseGroup(true);
    if (!group) group = paletteClass->GetDefaultPaletteGroup();
    if (!group) return;
    std::vector<ActingPalette*> palettes;
    paletteClass->GetPalettesInGroup(palettes, group->miUniqueID);
    DependantResources held;
    if (!LoadActingResources(palettes, held)) return;
    const DCArray<TRange<float>> whole{{0.0f, mLength}};
    const DCArray<TRange<float>>& allowed = ranges ? *ranges : whole;
    const bool isDefault = group->miUniqueID == paletteClass->mDefaultPaletteGroupID;
    for (const TRange<float>& range : allowed)
        AddStyleIdleKey(agent, paletteClass->mName, isDefault ? String() : group->mName, range.min);

    DCArray<TRange<float>> talking;
    if (lines) {
        for (const AgentBlock& line : *lines) talking.Append({line.mBlock.mStartTime, line.mBlock.mEndTime});
    }
    for (ActingPalette* palette : palettes) {
        DCArray<TRange<float>> own;
        if (palette->mActiveDuring.mVal == ActingPalette::eAlways) {
            own = whole;
        } else if (palette->mActiveDuring.mVal == ActingPalette::eTalking) {
            own = talking;
        } else {
            GetGaps(own, talking);
        }
        DCArray<TRange<float>> active;
        IntersectRanges(active, own, allowed);
        PlaceAgentGestures(agent, *palette, active, mEditorProps.Get<float>(kADAnimFadeKey, -1.0f),
                           mEditorProps.Get<float>(kADAnimPreDelayKey, -1.0f),
                           mEditorProps.Get<float>(kADAnimPostDelayKey, -1.0f));
    }
}

// A resource without an animation or a chore is passed over; a gesture that does not move the start on
// ends its range.
void Chore::PlaceAgentGestures(ChoreAgent& agent, ActingPalette& palette,
                               const DCArray<TRange<float>>& ranges, float fadeOverride, float preOverride,
                               float postOverride) {
    Log(Channel::kNone.AtLevel(1), "PLACE AGENT GESTURES: {}, {}\n", agent.mAgentName, palette.mName);
    DependantResources held;
    if (!LoadActingResources({&palette}, held)) return;
    const String group = mEditorProps.Get<String>(kADAnimGroupKey);
    if (!palette.HasAvailableResource()) return;
    palette.ClearResourceChoices();
    for (const TRange<float>& range : ranges) {
        const float end = range.max + palette.mSpilloutBufPostRange.Random();
        int placed = 0;
        float start = (palette.mFirstActionEndRel.mVal == ActingPalette::eBeginning ? range.min : range.max) +
                      palette.mFirstActionDelayRange.Random();
        for (;;) {
            const float available = end - start;
            int attempts = 0;
            ActingResource* picked = nullptr;
            float length = 0.0f, fade = 0.0f, pre = 0.0f, post = 0.0f, scale = -1.0f;
            while (!picked) {
                const int index = palette.ChooseResourceIndex();
                if (index < 0) break;
                ActingResource& candidate = *palette.mResourcePtrs[index];
                if (!candidate.mResource.HasObject()) {
                    palette.MarkResourceChosen(index);
                    if (++attempts > kMaxFailedPicks + 1) break;
                    continue;
                }
                fade = IsUnset(fadeOverride) ? candidate.GetFadeTime() : fadeOverride;
                pre = IsUnset(preOverride) ? candidate.GetPreDelay() : preOverride;
                post = IsUnset(postOverride) ? candidate.GetPostDelay() : postOverride;
                length = candidate.mResource.GetLength();
                if (!FitGestureScale(scale, length, pre, post, *candidate.GetScaleRange(), available)) {
                    if (placed > 0) break;
                    if (attempts > kMaxFailedPicks) {
                        Log(Channel::kNone.AtLevel(1), "Failed to place any gestures.\n");
                        break;
                    }
                    ++attempts;
                    continue;
                }
                picked = &candidate;
                palette.MarkResourceChosen(index);
            }
            if (!picked) break;
            ++placed;

            const String& name = picked->GetName();
            const ResourceGroups& groups = *picked->GetResourceGroups();
            ChoreResource* target = nullptr;
            DArray<int> named;
            FindResourcesByName(name, named);
            for (const int index : named) {
                ChoreResource* candidate = GetResource(index);
                if (candidate && candidate->mAAStatus == ChoreResource::eAAGenerated &&
                    std::ranges::count(agent.mResources, index) > 0 &&
                    candidate->mResourceGroupInclude == groups.mGroups)
                    target = candidate;
            }
            const bool created = !target;
            int createdIndex = -1;
            if (created) {
                createdIndex = AddResource(name, kAddChoreAgentsAndBind);
                target = GetResource(createdIndex);
                if (!target) break;
                target->mResourceGroupInclude = groups.mGroups;
            }
            const bool natural = scale < 0.0f || std::fabs(scale - 1.0f) <= 1e-6f;
            // A contribution of no number is a full one.
            const float contribution = picked->GetContributionRange()->Random();
            target->AddBlock(start, fade, kGestureTangentMode, pre, post, natural ? -1.0f : length * scale,
                             true, std::isfinite(contribution) ? contribution : 1.0f);
            if (!group.empty()) target->SetResourceGroupInclude(group, 1.0f);
            if (created) {
                target->mAAStatus = ChoreResource::eAAGenerated;
                target->SetPriority(picked->GetPriority());
                agent.AddResourceIndex(createdIndex);
            }
            const float gestureEnd = start + length * scale + pre + post;
            const TRange<float>& between = palette.mTimeBetweenActions;
            const float next =
                gestureEnd + between.min +
                (between.max - between.min) * static_cast<float>(Random::Next()) / Random::kMax;
            if (!(next > start)) break;
            // A resource takes no block that starts within its block gap of the one before, so stepping by
            // less would only try refused blocks, so many of them in a long chore that the frame would hold.
            start = std::max(next, start + ChoreResource::kBlockGap);
        }
    }
}

}  // namespace kestrune
