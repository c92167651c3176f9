// A Logic node applies a rule when the run passes it: its actions, when its conditions hold.

#pragma once

#include "dlg/dlg_node.h"

namespace kestrune {

class DlgNodeLogic final : public DlgNodeKind<DlgNodeLogic> {
public:
    static constexpr int kTypeID = 7;
    static constexpr std::uint32_t kClassFlags = 0x01;
    static constexpr std::string_view kName = "Logic";

    [[nodiscard]] std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const override;

    static constexpr auto CopiedMembers() { return std::tuple{&DlgNodeLogic::mRule}; }

    Rule mRule;
};

KESTRUNE_REFLECT(class, DlgNodeLogic);

}  // namespace kestrune
