// A line of the game's language database by its id, as dialog content holds it: the id is stored, the text
// is looked up again whenever a caller asks for a refresh, so that a change of the game's language shows.

#pragma once

#include "core/string.h"
#include "meta/declare.h"
#include "resource/handle.h"

namespace kestrune {

class LanguageResource;
class PlaybackController;

class LanguageResourceProxy {
public:
    LanguageResourceProxy() = default;
    explicit LanguageResourceProxy(int id) : mLangID(id) {}

    // The text last looked up; with refresh, looked up first, and kept unless the lines' load ran the loading
    // call. Empty for a line that the game database lacks.
    [[nodiscard]] String GetText(bool refresh = true);
    // "<id>.langres", or an empty handle for id 0.
    [[nodiscard]] Handle<LanguageResource> GetHandle() const;

    int mLangID = 0;

private:
    String mText;
};

KESTRUNE_REFLECT(class, LanguageResourceProxy);

// A dialog instance's id hangs on the controller that plays one of its lines, under "dialog_instance", so
// that the subtitle of the line knows its conversation.
inline constexpr std::string_view kDialogInstance = "dialog_instance";
struct DialogInstanceId {
    int mID = -1;
};
void Describe(TypeBuilder<DialogInstanceId>& type);
// Stored data names it as the id of a dialog instance.
constexpr std::string_view TypeName(TypeTag<DialogInstanceId>) {
    return "class DialogInstance::InstanceID";
}
void AttachDialogInstance(PlaybackController& controller, int instanceId);
// The id on the controller or the nearest of its parents; -1 when none holds one.
[[nodiscard]] int FindDialogInstance(const PlaybackController& controller);

}  // namespace kestrune
