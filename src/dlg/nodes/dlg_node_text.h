// A Text node holds text in its property sets and passes straight on.

#pragma once

#include "dlg/dlg_node.h"

namespace kestrune {

class DlgNodeText final : public DlgNodeKind<DlgNodeText> {
public:
    static constexpr int kTypeID = 11;
    static constexpr std::uint32_t kClassFlags = 0x2C;
    static constexpr std::string_view kName = "Text";

    [[nodiscard]] std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const override;
};

KESTRUNE_REFLECT(class, DlgNodeText);

}  // namespace kestrune
