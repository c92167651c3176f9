// A running conversation. A DialogInstance runs either one solo item or dialogs, each through a
// DialogDialogInstance that stands in one branch at a time. A branch offers its playable items as choices;
// the chosen item plays its next exchange, a chore or else its lines one after another as timed text, and
// then says what follows: the same branch, another, or the end.
//
// Scripts run inside every callback and may stop, continue or replace the conversation there. So an
// instance that ends only says so; what a callback replaces is kept until the next step of its instance, and
// every stage looks again after each callback whether its instance still runs.

#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/symbol.h"
#include "meta/callback.h"
#include "meta/declare.h"
#include "resource/handle.h"

namespace kestrune {

class Chore;
class DialogBranch;
class DialogDialog;
class DialogExchange;
class DialogInstance;
class DialogItem;
class DialogResource;
class LanguageResource;
class PlaybackController;
class PropertySet;

// The state of an item, in its own set inside "runtime_dialog_logic.prop", so that save games carry it.
inline constexpr Symbol kDlgVisible{"dlg visible"};
inline constexpr Symbol kDlgCurrentExchangeIndex{"dlg current exchange index"};
inline constexpr Symbol kDlgVisited{"dlg visited"};
inline constexpr Symbol kDlgUsedExchangeIDs{"dlg used exchange IDs"};
// "sp_<n>": whether a shuffling item has played its exchange n in the current round.
inline constexpr std::string_view kSp = "sp_";

class DialogItemInstance {
public:
    // For a look at an item outside any conversation: it changes no state.
    static constexpr int kNoInstance = -1;

    DialogItemInstance(DialogItem& item, int instanceId, DialogInstance* owner = nullptr);
    ~DialogItemInstance();
    DialogItemInstance(const DialogItemInstance&) = delete;
    DialogItemInstance& operator=(const DialogItemInstance&) = delete;

    // Visible, its rule holds, and it has an exchange left.
    [[nodiscard]] bool IsPlayable();
    [[nodiscard]] DialogItem* GetItem() const { return mpItem; }
    [[nodiscard]] int GetCurrentExchangeIndex() const { return mExchangeIndex; }
    // What plays the current line or chore; null between them.
    [[nodiscard]] PlaybackController* GetController() const;
    // The first line of the exchange that would play next, without its director's comments left in.
    [[nodiscard]] String GetNextFirstLine();

    // Plays the next exchange; the item is done at once when it has none.
    void Start();
    void Update();
    [[nodiscard]] bool IsDone() const { return mStage == Stage::eDone; }
    // The current line, or the chore, ends at the next update.
    void RequestAdvanceLine() { mbAdvanceLine = true; }

    [[nodiscard]] bool GetSp(int n);
    void SetSp(int n, bool played);

private:
    enum class Stage { eIdle, ePlaying, eDone };

    // Null for a look from outside, unless create.
    [[nodiscard]] PropertySet* GetState(bool create);
    [[nodiscard]] bool ExchangeQualifies(int index);
    [[nodiscard]] bool HasExchangeLeft();
    // The index of the exchange that plays next, or -1; only Take changes the state.
    int ChooseExchange(bool take);
    void PlayExchange(DialogExchange& exchange);
    void PlayLine(int index);
    // Plays the line's chore under the controller; false when the chore found no agent to speak it.
    bool PlayLineChore(const Handle<LanguageResource>& handle, const LanguageResource& line,
                       PlaybackController& controller);
    void FinishExchange();
    void StopPlaying();
    // False, after the callbacks, when the instance has ended meanwhile.
    bool Announce(CallbackList& list);

    DialogItem* mpItem;
    int mInstanceID;
    DialogInstance* mpOwner;
    Stage mStage = Stage::eIdle;
    int mExchangeIndex = -1;
    DialogExchange* mpExchange = nullptr;
    int mLineIndex = -1;
    Ptr<PlaybackController> mpController;
    // The chore that plays the current line, once scripts ask for one.
    Handle<Chore> mhLineChore;
    bool mbAdvanceLine = false;
};

class DialogBranchInstance {
public:
    DialogBranchInstance(DialogInstance& owner, DialogBranch& branch);
    ~DialogBranchInstance();

    enum class Outcome { eRunning, eJump, eEnd };

    // The branch-begin callbacks and the first choices.
    void Begin();
    Outcome Update();

    [[nodiscard]] DialogBranch& GetBranch() const { return mBranch; }
    [[nodiscard]] int GetNumChoices() const { return mpItem ? 0 : static_cast<int>(mChoices.size()); }
    [[nodiscard]] DialogItem* GetChoice(int index) const;
    void SelectChoice(int index);
    [[nodiscard]] DialogItemInstance* GetItemInstance() const { return mpItem.get(); }

    // Followed once the current item has finished, or at the next update when none runs.
    void SetJumpTarget(std::string_view branchName) { mJumpTarget = String(branchName); }
    // Where an eJump goes: a branch name, else a branch id.
    String mJumpTarget;
    int mJumpBranchID = 0;

private:
    // The playable items, told to the new-choice callbacks; the end when there are none.
    bool RefreshChoices();

    DialogInstance& mOwner;
    DialogBranch& mBranch;
    std::vector<DialogItem*> mChoices;
    std::unique_ptr<DialogItemInstance> mpItem;
    bool mbBegun = false;
    bool mbEnd = false;
};

class DialogDialogInstance {
public:
    DialogDialogInstance(DialogInstance& owner, DialogDialog& dialog);

    // False, with nothing changed, when the dialog has no such branch (or no start branch for an empty name).
    bool SetBranch(std::string_view branchName);
    [[nodiscard]] DialogBranchInstance* GetBranchInstance() const { return mpBranch.get(); }
    [[nodiscard]] DialogDialog& GetDialog() const { return mDialog; }
    // False once the dialog has ended.
    bool Update();

private:
    bool EnterBranch(DialogBranch* branch);

    DialogInstance& mOwner;
    DialogDialog& mDialog;
    std::unique_ptr<DialogBranchInstance> mpBranch;
};

class DialogInstance {
public:
    DialogInstance(int id, const Handle<DialogResource>& resource);
    ~DialogInstance();
    DialogInstance(const DialogInstance&) = delete;
    DialogInstance& operator=(const DialogInstance&) = delete;

    [[nodiscard]] int GetID() const { return mID; }
    [[nodiscard]] DialogResource* GetResource() const;
    [[nodiscard]] bool IsFinished() const { return mbFinished; }

    // Starting. Each answers false, with a line, when there is nothing of that name to run.
    bool RunDialog(std::string_view name, std::string_view branchName);
    bool RunSoloItem(std::string_view name);

    void Update();
    // Calls the end callbacks with the id, once; the instance stays until the manager removes it.
    void End();

    [[nodiscard]] DialogItemInstance* GetSoloItemInstance() const { return mpSoloItem.get(); }
    [[nodiscard]] DialogDialogInstance* GetActiveDialogInstance() const;
    [[nodiscard]] const String& GetActiveDialogName() const { return mActiveDialogName; }
    [[nodiscard]] DialogItemInstance* GetCurrentItemInstance() const;
    [[nodiscard]] DialogBranchInstance* GetBranchInstance() const;

    // Choices of the current branch, by index from 0; empty answers without one.
    [[nodiscard]] int GetNumChoices() const;
    void SelectChoice(int index);
    [[nodiscard]] String GetChoiceDispText(int index) const;
    [[nodiscard]] String GetChoiceFirstLine(int index) const;
    [[nodiscard]] String GetChoiceName(int index) const;
    [[nodiscard]] Handle<K3Texture> GetChoiceTexture(int index) const;
    [[nodiscard]] Symbol GetChoiceUserData(int index) const;

    // The dialog of that name, made when missing, goes to the branch.
    void SetBranch(std::string_view dialogName, std::string_view branchName);

    // What a callback replaced lives until the instance's next update.
    void Retire(std::unique_ptr<DialogBranchInstance> branch);
    void Retire(std::unique_ptr<DialogItemInstance> item);
    // For a resource that goes: when the stages play its elements, they are retired and the answer is true.
    bool LetGoOf(const DialogResource& resource);

    CallbackList mEndCallbacks;

private:
    DialogDialogInstance* FindOrMakeDialogInstance(std::string_view name);

    int mID;
    HandleLock<DialogResource> mhResource;
    // The resource whose elements the stages play; null without stages.
    const DialogResource* mpPlayed = nullptr;
    std::unique_ptr<DialogItemInstance> mpSoloItem;
    // By the lower-case name of the dialog.
    std::map<String, std::unique_ptr<DialogDialogInstance>> mDialogs;
    String mActiveDialogName;
    bool mbFinished = false;
    std::vector<std::unique_ptr<DialogBranchInstance>> mRetiredBranches;
    std::vector<std::unique_ptr<DialogItemInstance>> mRetiredItems;
    std::vector<std::unique_ptr<DialogDialogInstance>> mRetiredDialogs;
};

KESTRUNE_REFLECT_OPAQUE(class, DialogItemInstance);
KESTRUNE_TYPE_NAME(class, DialogBranchInstance);

}  // namespace kestrune
