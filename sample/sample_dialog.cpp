#include "sample_dialog.h"

#include "dialog/dialog_resource.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

// A choice with its display text and the innkeeper's answer, both lines of the language databases.
DialogItem& AddChoice(DialogResource& resource, DialogBranch& branch, std::string_view name, int text,
                      int answer) {
    DialogItem& item = resource.AddItem(branch, name);
    item.mDisplayText.mLangID = text;
    resource.AddLine(resource.AddExchange(item, name), answer);
    return item;
}

}  // namespace

// "Who are you?" is asked once. "What is in the crate?" is offered until the innkeeper has told where its key
// is, which the rule of the item stores in the game logic. "I found your key in the garden." is offered, once,
// when the traveller has it. "Goodbye." ends the conversation, as often as it is chosen.
bool WriteSampleDialog(const std::function<bool(std::string_view name, ValueRef value)>& write) {
    DialogResource resource;
    DialogDialog& dialog = resource.AddDialog("traveller");
    DialogBranch& start = resource.AddBranch(dialog, "start");
    AddChoice(resource, start, "who", 3, 4);
    DialogItem& crate = AddChoice(resource, start, "crate", 5, 6);
    crate.mFlags.Set(DialogBase::kUsesRule);
    crate.mRule.mConditions.GetItem("", true)->Set(Symbol(kSampleKnowsOfKey), false);
    crate.mRule.mActions.GetItem("", true)->Set(Symbol(kSampleKnowsOfKey), true);
    DialogItem& found = AddChoice(resource, start, "found", 12, 13);
    found.mFlags.Set(DialogBase::kUsesRule);
    found.mRule.mConditions.GetItem("", true)->Set(Symbol(kSampleHasKey), true);
    DialogItem& bye = AddChoice(resource, start, "bye", 7, 8);
    bye.mPlaybackMode.mVal = DialogItem::eSequentialLooping;
    bye.mFollowing = DialogItem::eEndDialog;
    resource.SetName("traveller.dlg");
    return write("traveller.dlg", RefTo(resource));
}

}  // namespace kestrune
