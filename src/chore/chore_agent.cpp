#include "chore/chore_agent.h"
#include "meta/describe.h"

#include <algorithm>

#include "acting/style.h"
#include "acting/style_guide.h"
#include "anim/keyframed_value.h"
#include "chore/chore.h"

namespace kestrune {
namespace {

constexpr int kAgentResourcePriority = 100000;

}  // namespace

void ChoreAgent::SetAgentName(const String& name) {
    ChoreResource* own = GetAgentResource(false);
    ChoreResource* blocking = GetBlockingResource(false);
    mAgentName = name;
    if (own) own->SetResourceName(name);
    if (blocking) blocking->SetResourceName(name + String(kBlockingSuffix));
}

void ChoreAgent::AddResourceIndex(int index) {
    if (!HasResourceIndex(index)) mResources.Append(index);
}

void ChoreAgent::RemoveResourceIndex(int index) {
    mResources.RemoveIf([index](int entry) { return entry == index; });
}

void ChoreAgent::OnResourceRemoved(int index) {
    RemoveResourceIndex(index);
    for (int& entry : mResources) {
        if (entry > index) --entry;
    }
}

bool ChoreAgent::HasResourceIndex(int index) const {
    return std::find(mResources.begin(), mResources.end(), index) != mResources.end();
}

ChoreResource* ChoreAgent::GetOwnResource(const String& name, bool create, std::uint32_t flag) {
    if (!mpChore) return nullptr;
    DArray<int> found;
    if (mpChore->FindResourcesByName(name, found)) return mpChore->GetResource(found[0]);
    if (!create) return nullptr;
    const int index = mpChore->AddResource(name, 0);
    ChoreResource* resource = mpChore->GetResource(index);
    resource->mControlAnimation.Clear();
    resource->mbIsAgentResource = true;
    resource->mPriority = kAgentResourcePriority;
    resource->mFlags.Set(flag);
    AddResourceIndex(index);
    return resource;
}

ChoreResource* ChoreAgent::GetAgentResource(bool create) {
    const bool made = create && !GetOwnResource(mAgentName, false, 0);
    ChoreResource* resource = GetOwnResource(mAgentName, create, ChoreResource::kAgentResource);
    if (made && resource) resource->mbViewGraphs = true;
    return resource;
}

ChoreResource* ChoreAgent::GetBlockingResource(bool create) {
    return GetOwnResource(mAgentName + String(kBlockingSuffix), create, ChoreResource::kBlockingResource);
}

ChoreResource* ChoreAgent::DuplicateResource(int index) {
    if (!mpChore || !HasResourceIndex(index) || !mpChore->GetResource(index)) return nullptr;
    const int copyIndex = mpChore->AddResource(mAgentName, 0);
    // Adding may move the array, so the source is taken afterwards.
    const ChoreResource& source = *mpChore->GetResource(index);
    ChoreResource& copy = *mpChore->GetResource(copyIndex);
    copy.CopyFrom(source, false);
    copy.SetResourceName(source.mResName);
    AddResourceIndex(copyIndex);
    return &copy;
}

void ChoreAgent::LoadDependantResources(const ChoreResource* own) {
    if (!own) return;
    const auto keys = [own](Symbol name) {
        std::vector<String> texts;
        if (auto* value = dynamic_cast<KeyframedValue<String>*>(own->FindControlValue(name))) {
            for (int key = 0; key < value->GetNumSamples(); ++key)
                texts.push_back(*static_cast<const String*>(value->GetSampleValuePtr(key)));
        }
        return texts;
    };
    const std::vector<String> idles = keys(Style::kStyleIdleKey);
    const MetaClassDescription* guides = FindType<StyleGuide>();
    if (!guides) return;
    for (const String& name : keys(Style::kStyleGuideKey)) {
        const Handle<StyleGuide> handle(name + "." + String(guides->GetExtension()));
        const StyleGuide* guide = handle.GetObject();
        if (!guide) continue;
        // Taken out first: a load may run the loading call, whose script may read the guide again.
        std::vector<AnimOrChore> held;
        for (const String& idle : idles) {
            const ActingPaletteClass* paletteClass = guide->FindPaletteClassByName(idle);
            if (!paletteClass) continue;
            for (const auto& group : paletteClass->mPaletteGroupPtrs) held.push_back(group->mIdle);
        }
        for (const AnimOrChore& value : held) {
            if (!value.GetAnimation().IsEmpty())
                (void)value.GetAnimation().GetObject();
            else if (!value.GetChore().IsEmpty())
                (void)value.GetChore().GetObject();
        }
    }
}

void ChoreAgent::SelectResourcesFromTime(float time) {
    if (!mpChore) return;
    for (const int index : mResources) {
        if (ChoreResource* resource = mpChore->GetResource(index)) resource->SelectFromTime(time);
    }
}

}  // namespace kestrune
