// A Jump node sends the run to another node, named by link or else by name.

#pragma once

#include "dlg/dlg_node.h"

namespace kestrune {

class DlgNodeJump final : public DlgNodeKind<DlgNodeJump> {
public:
    static constexpr int kTypeID = 6;
    static constexpr std::uint32_t kClassFlags = 0x02;
    static constexpr std::string_view kName = "Jump";

    [[nodiscard]] std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const override;

    static constexpr auto CopiedMembers() {
        return std::tuple{&DlgNodeJump::mJumpToLink, &DlgNodeJump::mJumpToName};
    }

    DlgNodeLink mJumpToLink{DlgObjID::kNull, eCCUnspecified};
    Symbol mJumpToName;
};

KESTRUNE_REFLECT(class, DlgNodeJump);

}  // namespace kestrune
