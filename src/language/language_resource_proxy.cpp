#include "language/language_resource_proxy.h"

#include <fmt/format.h>

#include <cstdint>

#include "anim/playback_controller.h"
#include "language/language_database.h"
#include "meta/describe.h"
#include "script/loading_call.h"

namespace kestrune {

String LanguageResourceProxy::GetText(bool refresh) {
    if (!refresh) return mText;
    // The id is read before the lines load: the load may run the loading call, whose script may read again
    // the resource that holds this proxy. The text is kept only if no call ran.
    const int id = mLangID;
    const std::uint64_t calls = LoadingCall::GetRunCount();
    const Handle<LanguageDatabase> database = LanguageDatabase::GetGameDatabase();
    LanguageDatabase* lines = database.GetObject();
    const LanguageResource* line = lines ? lines->GetResource(id) : nullptr;
    String text = line ? line->GetText() : String();
    if (LoadingCall::GetRunCount() == calls) mText = text;
    return text;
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
