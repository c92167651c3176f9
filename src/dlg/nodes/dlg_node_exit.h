// An Exit node ends the whole dialog run.

#pragma once

#include "dlg/dlg_node.h"

namespace kestrune {

class DlgNodeExit final : public DlgNodeKind<DlgNodeExit> {
public:
    static constexpr int kTypeID = 5;
    static constexpr std::uint32_t kClassFlags = 0x01;
    static constexpr std::string_view kName = "Exit";

    [[nodiscard]] std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const override;
};

KESTRUNE_REFLECT(class, DlgNodeExit);

}  // namespace kestrune
