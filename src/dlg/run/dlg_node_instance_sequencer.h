// A Sequencer visit runs one element's chain. The playing order of a cycle, the uses left to each element,
// and which elements and whether the sequencer itself have died off are kept in the run's lasting property
// set under keys made from the node's identity, so that a later visit, another run on that set or a restored
// save game goes on where the last one stopped.

#pragma once

#include "dlg/nodes/dlg_node_sequencer.h"
#include "dlg/run/dlg_node_instance_organizer.h"
#include "meta/containers/array.h"

namespace kestrune {

class DlgNodeInstanceSequencer final : public DlgNodeInstanceOrganizer {
public:
    // The names of the state keys, by index.
    static constexpr std::string_view kCompleteCycles = "complete cycles";
    static constexpr std::string_view kCurElemIndex = "cur elem index";
    static constexpr std::string_view kDiedOff = "died off";
    static constexpr std::string_view kFinalShuffle = "final shuffle";
    static constexpr std::string_view kElemData = "elem data";
    static constexpr std::string_view kElemUsesInCycle = "elem uses in cycle";
    enum StateKey : int {
        eKeyCompleteCycles = 1,
        eKeyCurElemIndex = 2,
        eKeyDiedOff = 3,
        eKeyFinalShuffle = 4,
        eKeyElemData = 5,
        eKeyElemUsesInCycle = 6
    };

    // One element's place in the playing order.
    struct ElemInstanceData {
        DlgObjID mElemID = DlgObjID::kNull;
        bool mbDiedOff = false;
        // -1 for no limit.
        int miCurNumUsesRemaining = 0;
    };

    using DlgNodeInstanceOrganizer::DlgNodeInstanceOrganizer;

    // Restores the saved state, or builds a first playing order, and moves onto an element that can play.
    void Init() override;
    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitSequencer(*this); }
    [[nodiscard]] State Update() override;

    void InitStateKeys() override;
    [[nodiscard]] bool HasSavedState() const override;
    void SaveState() override;
    void RestoreState() override;

    // The first node of the element to play, kNull for none. Only a run consumes a use; a dry run looks.
    [[nodiscard]] DlgObjID GetNextElement(int mode) override;

    [[nodiscard]] const std::vector<ElemInstanceData>& GetElemInstances() const { return mElemInstances; }

private:
    [[nodiscard]] DlgNodeSequencer* GetSequencerNode() const { return GetNodeAs<DlgNodeSequencer>(); }
    [[nodiscard]] DlgNodeSequencer::Element* GetElement(const ElemInstanceData& instance) const;
    [[nodiscard]] bool IsUsable(const ElemInstanceData& instance) const;
    bool Use(ElemInstanceData& instance, bool& usableAfter) const;
    [[nodiscard]] ElemInstanceData* GetCurrentElemInstance();
    [[nodiscard]] bool IsCurrentElemUsable();
    void UseCurrentElem();
    [[nodiscard]] bool ElemInstancesMatchNode() const;
    void BuildElemInstances();
    // A new cycle: full uses again, while die-off lasts.
    void RebuildElemInstances();
    bool AdvanceCurrentElem();

    int mCurElemIndex = 0;
    int mCompleteCycles = 0;
    bool mbDiedOff = false;
    int mElemUsesInCycle = 0;
    DlgObjID mFinalShuffleElemID = DlgObjID::kNull;
    std::vector<ElemInstanceData> mElemInstances;
};

KESTRUNE_REFLECT(struct, DlgNodeInstanceSequencer::ElemInstanceData);

}  // namespace kestrune
