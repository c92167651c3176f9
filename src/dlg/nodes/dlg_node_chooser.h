// A Chooser node branches without asking the player: the first option whose conditions hold runs its chain.

#pragma once

#include "dlg/dlg_node.h"

namespace kestrune {

class DlgChooserOption final : public DlgConditionSet, public DlgChild {
public:
    void CopyFrom(const DlgChild& other) override;
};

class DlgChildSetChooserOption final : public DlgChildSetOf<DlgChooserOption> {};

class DlgNodeChooser final : public DlgNodeKind<DlgNodeChooser> {
public:
    static constexpr int kTypeID = 2;
    static constexpr std::uint32_t kClassFlags = 0x32;
    static constexpr std::string_view kName = "Chooser";
    static constexpr Symbol kOptionsSymbol{"options"};

    DlgNodeChooser() { AddChildSet(kOptionsSymbol, mOptions); }

    [[nodiscard]] std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const override;

    int CollectChildSets(std::vector<DlgChildSet*>& sets) override;
    [[nodiscard]] DlgChildSet* GetPrimaryChildSet() override { return &mOptions; }

    // In the order in which a run tries them.
    DlgChildSetChooserOption mOptions;
};

KESTRUNE_REFLECT(class, DlgChooserOption);
KESTRUNE_REFLECT(class, DlgChildSetChooserOption);
KESTRUNE_REFLECT(class, DlgNodeChooser);

}  // namespace kestrune
