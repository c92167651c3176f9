// A Script node runs one line of script text when the run passes it.

#pragma once

#include "dlg/dlg_node.h"

namespace kestrune {

class DlgNodeScript final : public DlgNodeKind<DlgNodeScript> {
public:
    static constexpr int kTypeID = 8;
    static constexpr std::uint32_t kClassFlags = 0x01;
    static constexpr std::string_view kName = "Script";

    [[nodiscard]] std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const override;

    static constexpr auto CopiedMembers() { return std::tuple{&DlgNodeScript::mScriptText}; }

    String mScriptText;
};

KESTRUNE_REFLECT(class, DlgNodeScript);

}  // namespace kestrune
