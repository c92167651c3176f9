// One acting agent of a chore: the name of the scene agent it acts on, the indices of the chore resources it
// plays, and where the agent hangs while the chore plays. Two resources belong to the agent itself: its agent
// resource, named like the agent, which holds its keyed property values, and its blocking resource, named
// with " blocking" after it, which places it. Like a resource, an agent that a script removes lives on in the
// chore instances that play it.

#pragma once

#include <memory>

#include "core/math/quaternion.h"
#include "core/math/vector.h"
#include "core/ptr.h"
#include "core/symbol.h"
#include "meta/containers/array.h"

namespace kestrune {

class Chore;
class ChoreResource;

// The actor that a chore agent plays.
struct ActorAgentBinding {
    Symbol mActorName;
    Symbol mAgentName;
};

class ChoreAgent {
public:
    struct Attachment {
        bool mbDoAttach = false;
        String mAttachTo;  // "nothing" detaches.
        String mAttachToNode;
        Vector3 mAttachPos{};
        Quaternion mAttachQuat{};
        bool mbAttachPreserveWorldPos = true;
        bool mbLeaveAttachedWhenComplete = false;
    };

    // Bits of mFlags.
    enum : std::uint32_t {
        kFilterMoverData = 0x1,
        kGroupFilterIncludesNonSkeleton = 0x2,
    };

    static constexpr std::string_view kBlockingSuffix = " blocking";

    void SetChore(Chore* chore) { mpChore = chore; }
    [[nodiscard]] Chore* GetChore() const { return mpChore; }
    [[nodiscard]] const String& GetAgentName() const { return mAgentName; }
    // Renames the agent with its two own resources.
    void SetAgentName(const String& name);

    // Once each.
    void AddResourceIndex(int index);
    // A procedural look-at of the agent over [start, start + length] at the target, fading in and out; a fade
    // of 0 takes the preference "Procedural Look At Fade Time". A start of 0 or less gives it no block.
    ChoreResource* AddProceduralLookAt(float start, float length, const String& targetAgent,
                                       const String& targetNode, const Vector3& offset, float fade);
    ChoreResource* AddProceduralLookAtWithFades(float start, float length, const String& targetAgent,
                                                const String& targetNode, const Vector3& offset, float fadeIn,
                                                float fadeOut);
    void RemoveResourceIndex(int index);
    // After the chore removed resource `index`.
    void OnResourceRemoved(int index);
    [[nodiscard]] bool HasResourceIndex(int index) const;

    // Null when there is none and `create` is false.
    [[nodiscard]] ChoreResource* GetAgentResource(bool create);
    [[nodiscard]] ChoreResource* GetBlockingResource(bool create);
    // A copy of one of the agent's resources, played by the agent; null for an index it does not play.
    ChoreResource* DuplicateResource(int index);
    void SelectResourcesFromTime(float time);
    // Loads the idles of the palette classes that the agent's "Style Idle" keys name in the style guides that
    // its "Style Guide" keys name, so that a change of mood does not wait for a file.
    void LoadDependantResources() { LoadDependantResources(GetAgentResource(false)); }
    // The same with the agent resource, which the chore finds for all of its agents at once.
    void LoadDependantResources(const ChoreResource* own);
    void SetFilterMoverData(bool on) { mFlags.Set(kFilterMoverData, on); }
    void SetGroupFilterIncludesNonSkeleton(bool on) { mFlags.Set(kGroupFilterIncludesNonSkeleton, on); }

    String mAgentName;
    Flags mFlags;
    DCArray<int> mResources;
    Attachment mAttachment;
    ActorAgentBinding mAABinding;

private:
    friend void Describe(TypeBuilder<ChoreAgent>& type);

    ChoreResource* GetOwnResource(const String& name, bool create, std::uint32_t flag);

    Ptr<Chore> mpChore;
};

KESTRUNE_REFLECT(class, ActorAgentBinding);
KESTRUNE_REFLECT(class, ChoreAgent::Attachment);
KESTRUNE_REFLECT(class, ChoreAgent);

}  // namespace kestrune
