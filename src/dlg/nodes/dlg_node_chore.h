// A Chore node plays a chore as one step of a chain, and holds the dialog until the chore completes.

#pragma once

#include "chore/chore.h"
#include "dlg/dlg_node.h"

namespace kestrune {

class DlgNodeChore final : public DlgNodeKind<DlgNodeChore> {
public:
    static constexpr int kTypeID = 3;
    static constexpr std::uint32_t kClassFlags = 0x01;
    static constexpr std::string_view kName = "Chore";
    static constexpr int kDefaultPriority = 100;

    [[nodiscard]] std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const override;

    static constexpr auto CopiedMembers() {
        return std::tuple{&DlgNodeChore::mChore, &DlgNodeChore::mPriority, &DlgNodeChore::mLooping};
    }

    Handle<Chore> mChore;
    int mPriority = kDefaultPriority;
    bool mLooping = false;
};

KESTRUNE_REFLECT(class, DlgNodeChore);

}  // namespace kestrune
