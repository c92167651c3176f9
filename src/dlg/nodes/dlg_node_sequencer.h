// A Sequencer node runs one of its elements' chains each time the run reaches it, in an order that it builds
// per cycle: sequential or shuffled, with pinned elements first or last, each used a set number of times.

#pragma once

#include "dlg/dlg_node.h"

namespace kestrune {

class DlgNodeSequencer final : public DlgNodeKind<DlgNodeSequencer> {
public:
    static constexpr int kTypeID = 9;
    static constexpr std::uint32_t kClassFlags = 0x32;
    static constexpr std::string_view kName = "Sequencer";
    static constexpr Symbol kElementsSymbol{"elements"};

    enum PlaybackModeT : int { eSequential = 1, eShuffle = 2 };
    enum LifetimeModeT : int { eLooping = 1, eDieOff = 2 };
    // A value n + 1 allows n uses in a cycle; eIndefinitely has no limit.
    enum RepeatT : int {
        eIndefinitely = 1,
        eOne = 2,
        eTwo = 3,
        eThree = 4,
        eFour = 5,
        eFive = 6,
        eSix = 7,
        eMaxPlusOne = 8
    };
    enum PlayPositionT : int { eUnspecified = 1, eFirst = 2, eLast = 3 };

    class Element final : public DlgChild {
    public:
        void CopyFrom(const DlgChild& other) override;

        RepeatT mRepeat = eOne;
        PlayPositionT mPlayPosition = eUnspecified;
        bool mbDieOff = false;
    };

    class DlgChildSetElement final : public DlgChildSetOf<Element> {};

    DlgNodeSequencer() { AddChildSet(kElementsSymbol, mElements); }

    [[nodiscard]] std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const override;
    int CollectChildSets(std::vector<DlgChildSet*>& sets) override;
    [[nodiscard]] DlgChildSet* GetPrimaryChildSet() override { return &mElements; }
    static constexpr auto CopiedMembers() {
        return std::tuple{&DlgNodeSequencer::mPlaybackMode, &DlgNodeSequencer::mLifetimeMode,
                          &DlgNodeSequencer::mElemUseCriteria};
    }

    DlgChildSetElement mElements;
    PlaybackModeT mPlaybackMode = eSequential;
    LifetimeModeT mLifetimeMode = eLooping;
    // Stored and copied; nothing reads it.
    DlgNodeCriteria mElemUseCriteria;
};

KESTRUNE_REFLECT(class, DlgNodeSequencer::Element);
KESTRUNE_REFLECT(class, DlgNodeSequencer::DlgChildSetElement);
KESTRUNE_REFLECT(class, DlgNodeSequencer);

}  // namespace kestrune
