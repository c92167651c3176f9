#include "language/language_resource_proxy.h"

#include <fmt/format.h>

#include "anim/playback_controller.h"
#include "language/language_database.h"
#include "meta/describe.h"

namespace kestrune {

String LanguageResourceProxy::GetText(bool refresh) {
    if (!refresh) return mText;
    const Handle<LanguageDatabase> database = LanguageDatabase::GetGameDatabase();
    const LanguageResource* line =
        database.GetObject() ? database.GetObject()->GetResource(mLangID) : nullptr;
    mText = line ? line->GetText() : String();
    return mText;
}

Handle<LanguageResource> LanguageResourceProxy::GetHandle() const {
    return mLangID != 0 ? Handle<LanguageResource>(String(fmt::format("{}.langres", mLangID)))
                        : Handle<LanguageResource>();
}

void Describe(TypeBuilder<LanguageResourceProxy>& type) {
    type.Member("mLangID", &LanguageResourceProxy::mLangID);
}

void Describe(TypeBuilder<DialogInstanceId>& type) {
    // Only the code that plays a line makes one, and hangs it on the line's controller.
    type.Member("mID", &DialogInstanceId::mID)
        .Refuse(LifeCycle::kNew | LifeCycle::kConstruct | LifeCycle::kCopy | LifeCycle::kDestroy);
}

void AttachDialogInstance(PlaybackController& controller, int instanceId) {
    controller.GetOrCreateObject<DialogInstanceId>(Symbol(kDialogInstance)).mID = instanceId;
}

int FindDialogInstance(const PlaybackController& controller) {
    for (const PlaybackController* at = &controller; at; at = at->GetParent()) {
        if (const auto* tag = at->GetObject<DialogInstanceId>(Symbol(kDialogInstance))) return tag->mID;
    }
    return -1;
}

}  // namespace kestrune
