// A Start node begins a chain and passes straight on.

#pragma once

#include "dlg/dlg_node.h"

namespace kestrune {

class DlgNodeStart final : public DlgNodeKind<DlgNodeStart> {
public:
    static constexpr int kTypeID = 10;
    static constexpr std::uint32_t kClassFlags = 0x22;
    static constexpr std::string_view kName = "Start";

    [[nodiscard]] std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const override;
};

KESTRUNE_REFLECT(class, DlgNodeStart);

}  // namespace kestrune
