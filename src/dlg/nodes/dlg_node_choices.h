// A Choices node offers the player choices. Each choice is a chain head with its own conditions, an optional
// rule and presentation properties; the chains of the pre-choice and post-choice children run after the
// choice that is taken.

#pragma once

#include "dlg/dlg_node.h"
#include "props/property_set.h"

namespace kestrune {

// The presentation module's file, which a choice's presentation properties inherit.
inline constexpr std::string_view kChoicePresentationFile = "module_dlg_choice_presentation.prop";
inline constexpr Symbol kChoiceTextKey{"Choice Text"};
inline constexpr Symbol kChoiceTextureKey{"Choice Texture"};

class DlgChoice final : public DlgConditionSet, public DlgChild {
public:
    static constexpr std::uint32_t kHasRule = 0x1;

    // Presentation properties inherit the presentation module's file.
    DlgChoice();
    ~DlgChoice() override;

    [[nodiscard]] bool HasRule() const { return mFlags.Has(kHasRule); }
    // Made on first request, over the runtime game-logic set.
    Rule* GetRule();
    void RemoveRule();
    void CopyFrom(const DlgChild& other) override;

    PropertySet mPropsPres;
    Flags mFlags;

private:
    friend MetaResult SerializeChoice(DlgChoice& choice, MetaStream& stream);

    std::unique_ptr<Rule> mpRule;
};

class DlgChoicesChild final : public DlgChild {};

class DlgChildSetChoice final : public DlgChildSetOf<DlgChoice> {};
class DlgChildSetChoicesChild final : public DlgChildSetOf<DlgChoicesChild> {};

class DlgNodeChoices final : public DlgNodeKind<DlgNodeChoices> {
public:
    static constexpr int kTypeID = 1;
    static constexpr std::uint32_t kClassFlags = 0x31;
    static constexpr std::string_view kName = "Choices";
    static constexpr Symbol kChoicesSymbol{"choices"};
    static constexpr Symbol kPreChoicesSymbol{"pre-choices"};
    static constexpr Symbol kPostChoicesSymbol{"post-choices"};

    DlgNodeChoices();

    void InitNew() override;
    [[nodiscard]] std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const override;
    int CollectChildSets(std::vector<DlgChildSet*>& sets) override;
    [[nodiscard]] DlgChildSet* GetPrimaryChildSet() override { return &mChoices; }

    [[nodiscard]] DlgChoicesChild* GetFirstPreChoice() const;
    [[nodiscard]] DlgChoicesChild* GetFirstPostChoice() const;
    // Each adds a child to an empty set and answers whether it did.
    bool EnsurePreChoice();
    bool EnsurePostChoice();

    DlgChildSetChoice mChoices;
    DlgChildSetChoicesChild mPreChoice;
    DlgChildSetChoicesChild mPostChoice;
};

KESTRUNE_REFLECT(class, DlgChoice);
KESTRUNE_REFLECT(class, DlgChoicesChild);
KESTRUNE_REFLECT(class, DlgChildSetChoice);
KESTRUNE_REFLECT(class, DlgChildSetChoicesChild);
KESTRUNE_REFLECT(class, DlgNodeChoices);

}  // namespace kestrune
