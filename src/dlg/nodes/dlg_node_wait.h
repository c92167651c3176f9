// A Wait node holds its chain until all of its conditions hold.

#pragma once

#include "dlg/dlg_node.h"

namespace kestrune {

class DlgNodeWait final : public DlgNodeKind<DlgNodeWait>, public DlgConditionSet {
public:
    static constexpr int kTypeID = 12;
    static constexpr std::uint32_t kClassFlags = 0x01;
    static constexpr std::string_view kName = "Wait";

    [[nodiscard]] std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const override;

    void CopyFrom(const DlgNode& other) override;
};

KESTRUNE_REFLECT(class, DlgNodeWait);

}  // namespace kestrune
