#include "acting/style_guide.h"
#include "anim/animated_value_types.h"
#include "anim/animation.h"
#include "core/random.h"
#include "support/resource_fixture.h"

namespace kestrune {
namespace {

using testing::HasSubstr;
using testing::Not;

class Acting : public ResourceFixture {
protected:
    Acting() {
        RegisterAnimationTypes();
        RegisterActingTypes();
    }

    // The whole file that a member-wise pass writes, as a guide of the older form stores itself.
    static Bytes WriteMemberwise(StyleGuide& guide) {
        MetaStream stream;
        stream.OpenMemoryForWriting();
        EXPECT_TRUE(Succeeded(Meta::Serialize.Default(guide, stream)));
        return stream.CloseToMemory();
    }

    // A guide of three classes, the second with two groups and three palettes.
    static void Fill(StyleGuide& guide) {
        for (const char* name : {"calm", "angry", "sad"}) guide.AddPaletteClass(true).mName = name;
        ActingPaletteClass& angry = *guide.mPaletteClassPtrs[1];
        angry.mAlternateNames.Append("furious");
        ActingPaletteGroup& stomping = angry.AddGroup("stomping");
        stomping.mWeight = 3.0f;
        stomping.mIdleTransitionTimeOverride = 0.2f;
        for (int i = 0; i < 3; ++i) {
            ActingPalette& palette = angry.AddPalette();
            palette.mName = String("palette ").append(String(i));
            palette.mGroupMembershipUID = i == 2 ? stomping.miUniqueID : angry.mDefaultPaletteGroupID;
            palette.AddResource("shake.anm");
            palette.AddResource("point.anm");
        }
        angry.SetFadeTime(0.4f);
    }
};

// The ids and order of classes, groups and palettes, and every generator, as one text.
std::string Outline(const StyleGuide& guide) {
    std::string text =
        fmt::format("guide next {} default {}\n", guide.miNextUniqueID, guide.mDefPaletteClassID);
    for (const auto& paletteClass : guide.mPaletteClassPtrs) {
        text += fmt::format("class {} {} next {} default group {}\n", paletteClass->miUniqueID,
                            paletteClass->mName, paletteClass->miNextUniqueID,
                            paletteClass->mDefaultPaletteGroupID);
        for (const auto& group : paletteClass->mPaletteGroupPtrs)
            text += fmt::format(" group {} {} {}\n", group->miUniqueID, group->mName, group->mWeight);
        for (const auto& palette : paletteClass->mPalettePtrs) {
            text += fmt::format(" palette {} {} in {}:", palette->miUniqueID, palette->mName,
                                palette->mGroupMembershipUID);
            for (const auto& resource : palette->mResourcePtrs) text += " " + resource->GetName();
            text += "\n";
        }
    }
    return text;
}

TEST_F(Acting, EachLevelReadsTheNearestValueAndStoresOnItsOwn) {
    StyleGuide guide;
    guide.SetFadeTime(0.25f);
    guide.SetPriority(30);
    ActingPaletteClass& paletteClass = guide.AddPaletteClass(true);
    ActingPalette& palette = paletteClass.AddPalette();
    ActingResource& resource = *palette.AddResource("wave.anm");

    EXPECT_EQ(resource.GetFadeTime(), 0.25f);
    EXPECT_EQ(resource.GetPriority(), 30);
    resource.SetFadeTime(0.5f);
    EXPECT_EQ(resource.GetFadeTime(), 0.5f);
    resource.GetOverridableValues().RemoveKey(ActingOverridablePropOwner::kFadeTimeKey);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(resource.GetFadeTime(), 0.25f);

    paletteClass.SetPriority(40);
    palette.SetPriority(45);
    EXPECT_EQ(paletteClass.GetPriority(), 40);
    EXPECT_EQ(resource.GetPriority(), 45);

    // The guide holds the ranges, so a change through the address lands there, and the address outlives
    // keys that are added after it.
    TRange<float>* range = resource.GetScaleRange();
    EXPECT_EQ(range, guide.GetScaleRange());
    *range = {0.5f, 2.0f};
    for (int i = 0; i < 50; ++i)
        resource.GetOverridableValues().Set(Symbol(String("key ").append(String(i))), i);
    EXPECT_EQ(*resource.GetScaleRange(), (TRange<float>{0.5f, 2.0f}));

    // Without a guide nothing holds the values.
    ActingPalette alone;
    EXPECT_EQ(alone.GetPreDelay(), kActingValueUnset);
    EXPECT_EQ(alone.GetPriority(), kActingValueUnset);
    EXPECT_EQ(alone.GetFadeTime(), 0.25f);
    TRange<float>* created = alone.GetContributionRange();
    EXPECT_EQ(*created, TRange<float>{});
    EXPECT_EQ(alone.GetContributionRange(), created);
    EXPECT_TRUE(alone.GetOverridableValues().ExistKey(ActingOverridablePropOwner::kContributionRangeKey,
                                                      KeyScope::eLocal));

    // A set is never its own parent, nor takes an ancestor again.
    resource.AddOverridableParent(resource.GetOverridableHandle());
    resource.AddOverridableParent(paletteClass.GetOverridableHandle());
    EXPECT_EQ(resource.GetOverridableValues().GetParents().size(), 1u);
}

// A level that holds a value of another kind under a key of a range or of the groups, as a file may, gives
// the owner a value of the right kind in its own set, as a chain without the key does.
TEST_F(Acting, AValueOfAnotherKindIsNoValueOfTheKey) {
    using Owner = ActingOverridablePropOwner;
    StyleGuide guide;
    ActingPalette& palette = guide.AddPaletteClass(true).AddPalette();
    ActingResource& resource = *palette.AddResource("wave.anm");
    palette.GetOverridableValues().Set(Owner::kScaleRangeKey, 2.0f);
    resource.GetOverridableValues().Set(Owner::kContributionRangeKey, 1.0f);
    resource.GetOverridableValues().Set(Owner::kResourceGroupsKey, 1);

    const TRange<float>* scale = resource.GetScaleRange();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(*scale, TRange<float>{});
    EXPECT_EQ(resource.GetScaleRange(), scale);
    const TRange<float>* contribution = resource.GetContributionRange();
    ASSERT_NE(contribution, nullptr);
    EXPECT_EQ(*contribution, TRange<float>{});
    const ResourceGroups* groups = resource.GetResourceGroups();
    ASSERT_NE(groups, nullptr);
    EXPECT_TRUE(groups->mGroups.empty());
    // The level above keeps what it holds.
    EXPECT_EQ(palette.GetOverridableValues().Get<float>(Owner::kScaleRangeKey), 2.0f);
}

TEST_F(Acting, CopiedValuesKeepTheTargetsParentsUnlessOneIsGiven) {
    ActingPalette upper;
    ActingPalette other;
    ActingResource source;
    source.SetFadeTime(0.7f);
    ActingResource target(upper.GetOverridableHandle());
    target.SetPriority(3);

    source.CopyOverridableValuesTo(target, {});
    EXPECT_EQ(target.GetFadeTime(), 0.7f);
    EXPECT_EQ(target.GetOverridableValues().GetParents(), std::vector{upper.GetOverridableHandle()});
    EXPECT_FALSE(target.GetOverridableValues().ExistKey(ActingOverridablePropOwner::kPriorityKey));

    source.CopyOverridableValuesTo(target, other.GetOverridableHandle());
    EXPECT_EQ(target.GetOverridableValues().GetParents(), std::vector{other.GetOverridableHandle()});
}

TEST_F(Acting, ResourcesAreChosenOncePerCycleAndACycleNeverOpensWithTheLastOne) {
    ActingPalette palette;
    EXPECT_EQ(palette.ChooseResourceIndex(), -1);
    // The choice of no resource marks nothing.
    palette.MarkResourceChosen(-1);
    palette.AddResource("a.anm");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(palette.ChooseResourceIndex(), 0);
        palette.MarkResourceChosen(0);
    }
    palette.AddResource("b.anm");
    palette.AddResource("c.anm");
    palette.ClearResourceChoices();

    // A palette that has chosen nothing yet may open with any of its resources.
    std::set<int> openers;
    Random::Seed(7);
    for (int i = 0; i < 60; ++i) {
        ActingPalette fresh;
        for (const char* name : {"a.anm", "b.anm", "c.anm"}) fresh.AddResource(name);
        openers.insert(fresh.ChooseResourceIndex());
    }
    EXPECT_EQ(openers, (std::set<int>{0, 1, 2}));

    Random::Seed(7);
    int previousLast = -1;
    for (int cycle = 0; cycle < 200; ++cycle) {
        std::set<int> chosen;
        for (int i = 0; i < 3; ++i) {
            const int index = palette.ChooseResourceIndex();
            if (i == 0) {
                EXPECT_NE(index, previousLast);
            }
            chosen.insert(index);
            palette.MarkResourceChosen(index);
            previousLast = index;
        }
        EXPECT_EQ(chosen, (std::set<int>{0, 1, 2}));
    }

    // The highest draw takes the last candidate.
    std::uint32_t seed = 1;
    for (;; ++seed) {
        Random::Seed(seed);
        if (Random::Next() == Random::kMax) break;
    }
    ActingPalette fresh;
    for (const char* name : {"a.anm", "b.anm", "c.anm"}) fresh.AddResource(name);
    Random::Seed(seed);
    EXPECT_EQ(fresh.ChooseResourceIndex(), 2);
}

TEST_F(Acting, GroupsAreDrawnByWeight) {
    ActingPaletteClass paletteClass;
    const int first = paletteClass.mPaletteGroupPtrs[0]->miUniqueID;
    paletteClass.AddGroup("never").mWeight = 0.0f;
    const int third = paletteClass.AddGroup("often").miUniqueID;
    paletteClass.mPaletteGroupPtrs[2]->mWeight = 3.0f;

    std::map<int, int> counts;
    Random::Seed(11);
    for (int i = 0; i < 4000; ++i) ++counts[paletteClass.ChooseGroup(false)->miUniqueID];
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_NEAR(counts[third] / 4000.0, 0.75, 0.05);
    EXPECT_GT(counts[first], 0);

    // The highest draw lies past every running sum.
    std::uint32_t seed = 1;
    for (;; ++seed) {
        Random::Seed(seed);
        if (Random::Next() == Random::kMax) break;
    }
    Random::Seed(seed);
    EXPECT_EQ(paletteClass.ChooseGroup(false)->miUniqueID, third);

    const int kept = paletteClass.ChooseGroup(true)->miUniqueID;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(paletteClass.ChooseGroup(true)->miUniqueID, kept);

    for (const auto& group : paletteClass.mPaletteGroupPtrs) group->mWeight = 0.0f;
    paletteClass.mChosenGroupID = UID::InvalidID;
    EXPECT_EQ(paletteClass.ChooseGroup(false), nullptr);

    // A kept choice whose group goes is drawn again.
    paletteClass.mPaletteGroupPtrs[2]->mWeight = 1.0f;
    ASSERT_EQ(paletteClass.ChooseGroup(true)->miUniqueID, third);
    paletteClass.RemoveGroup(third, false);
    paletteClass.mPaletteGroupPtrs[1]->mWeight = 1.0f;
    const ActingPaletteGroup* redrawn = paletteClass.ChooseGroup(true);
    ASSERT_NE(redrawn, nullptr);
    EXPECT_EQ(redrawn->mName, "never");
}

// A weight that is negative or no number counts as 0, in the total as in the running sums, and weights whose
// sum is beyond the largest float keep their shares.
TEST_F(Acting, GroupsAreDrawnByTheirShareOfThePositiveWeights) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::vector<float> weights;
        std::vector<double> shares;
    } cases[] = {
        {{3.0f, -2.0f, 1.0f}, {0.75, 0.0, 0.25}},
        {{1.0f, nan, 1.0f}, {0.5, 0.0, 0.5}},
        {{-1.0f, 1.0f}, {0.0, 1.0}},
        {{-1.0f, -1.0f}, {0.0, 0.0}},
        {{nan}, {0.0}},
        {{3e38f, 3e38f, 1e38f, 2e38f}, {0.33, 0.33, 0.11, 0.22}},
    };
    for (const auto& [weights, shares] : cases) {
        ActingPaletteClass paletteClass;
        paletteClass.mPaletteGroupPtrs[0]->mWeight = weights[0];
        for (std::size_t i = 1; i < weights.size(); ++i) paletteClass.AddGroup({}).mWeight = weights[i];
        std::vector<int> counts(weights.size());
        int none = 0;
        Random::Seed(13);
        for (int draw = 0; draw < 4000; ++draw) {
            const ActingPaletteGroup* group = paletteClass.ChooseGroup(false);
            group ? ++counts[group->miUniqueID - 1] : ++none;
        }
        const bool drawable = std::ranges::any_of(shares, [](double share) { return share > 0.0; });
        EXPECT_EQ(none, drawable ? 0 : 4000) << testing::PrintToString(weights);
        for (std::size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(counts[i] / 4000.0, shares[i], 0.05) << testing::PrintToString(weights) << " " << i;
    }
}

TEST_F(Acting, GroupsArePlacedNamedAndRemovedByTheirClass) {
    ActingPaletteClass paletteClass;
    ASSERT_EQ(paletteClass.mPaletteGroupPtrs.size(), 1u);
    const ActingPaletteGroup& byDefault = *paletteClass.GetDefaultPaletteGroup();
    EXPECT_EQ(byDefault.mName, "Default");
    EXPECT_EQ(byDefault.miUniqueID, 1);
    EXPECT_EQ(paletteClass.miNextUniqueID, 2);

    paletteClass.AddGroup("new group 1");
    EXPECT_EQ(paletteClass.AddGroup("").mName, "New Group 2");
    // The default is a group of the class, or stays.
    EXPECT_FALSE(paletteClass.SetDefaultPaletteGroup(99));
    EXPECT_EQ(paletteClass.GetDefaultPaletteGroup(), &byDefault);

    const int moving = paletteClass.AddGroup("moving").miUniqueID;
    const int doomed = paletteClass.AddGroup("doomed").miUniqueID;
    ActingPalette& kept = paletteClass.AddPalette();
    kept.mGroupMembershipUID = moving;
    paletteClass.AddPalette().mGroupMembershipUID = doomed;
    paletteClass.RemoveGroup(moving, false);
    EXPECT_EQ(kept.mGroupMembershipUID, byDefault.miUniqueID);
    paletteClass.RemoveGroup(doomed, true);
    EXPECT_EQ(paletteClass.mPalettePtrs.size(), 1u);
    EXPECT_EQ(paletteClass.FindGroupByName("DOOMED"), nullptr);

    paletteClass.RemoveGroup(byDefault.miUniqueID, true);
    EXPECT_EQ(paletteClass.mPaletteGroupPtrs.size(), 3u);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Removing the default Acting Palette Group is not permitted"));
}

TEST_F(Acting, TransitionTimesPreferTheGroupThatIsEntered) {
    ActingPaletteGroup short_;
    short_.mIdleTransitionTimeOverride = 0.2f;
    ActingPaletteGroup long_;
    long_.mIdleTransitionTimeOverride = 0.7f;
    ActingPaletteGroup none;
    ActingPaletteGroup zero;
    zero.mIdleTransitionTimeOverride = 0.0f;
    EXPECT_EQ(ActingPaletteGroup::GetTransitionTime(&short_, &long_), 0.7f);
    EXPECT_EQ(ActingPaletteGroup::GetTransitionTime(&short_, &none), 0.2f);
    EXPECT_EQ(ActingPaletteGroup::GetTransitionTime(nullptr, nullptr), 0.5f);
    EXPECT_EQ(ActingPaletteGroup::GetTransitionTime(&long_, &zero), 0.0f);
    bool fromPreferences = false;
    EXPECT_EQ(none.GetIdleTransitionTime(fromPreferences), 0.5f);
    EXPECT_TRUE(fromPreferences);
}

TEST_F(Acting, AGuideReadsBackAsItWasWrittenAndWritesTheSameBytesAgain) {
    StyleGuide guide;
    Fill(guide);
    const Bytes first = WriteStreamFile(RefTo(guide));

    StyleGuide read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), first));
    const Bytes second = WriteStreamFile(RefTo(read));
    StyleGuide again;
    ASSERT_TRUE(ReadStreamFile(RefTo(again), second));
    const Bytes third = WriteStreamFile(RefTo(again));

    EXPECT_EQ(Outline(read), Outline(guide));
    EXPECT_EQ(Outline(again), Outline(guide));
    EXPECT_EQ(second, third);
    EXPECT_THAT(mConsole.GetText(), Not(HasSubstr("Updated")));

    // Each level inherits from the one above, through one parent only however often it is read.
    const ActingPaletteClass& angry = *again.FindPaletteClassByName("FURIOUS");
    EXPECT_EQ(angry.mName, "angry");
    EXPECT_EQ(angry.GetFadeTime(), 0.4f);
    const ActingResource& resource = *angry.mPalettePtrs[2]->mResourcePtrs[1];
    EXPECT_EQ(resource.GetFadeTime(), 0.4f);
    EXPECT_EQ(resource.GetOverridableValues().GetParents(),
              std::vector{angry.mPalettePtrs[2]->GetOverridableHandle()});
    EXPECT_EQ(angry.GetOverridableValues().GetParents(), std::vector{again.GetOverridableHandle()});
    EXPECT_EQ(again.GetOverridableValues().GetParentList().size(), 0u);
    EXPECT_TRUE(angry.mPalettePtrs[0]->mFlags.Has(ActingPalette::kStored));
}

TEST_F(Acting, AnOlderGuideIsConvertedWithItsIdsAndItsDefaultIndex) {
    StyleGuide old;
    old.mDefPaletteClassIndex = 1;
    for (int i = 0; i < 5; ++i) {
        ActingPaletteClass& legacy = old.mPaletteClasses.Append();
        legacy.miUniqueID = 10 + i;
        legacy.mName = String("class ").append(String(i));
        legacy.AddPalette().mName = "gesture";
    }
    old.miNextUniqueID = 15;
    const Bytes file = WriteMemberwise(old);

    StyleGuide read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), file));
    ASSERT_EQ(read.mPaletteClassPtrs.size(), 5u);
    EXPECT_EQ(read.mPaletteClassPtrs[4]->miUniqueID, 14);
    EXPECT_EQ(read.mDefPaletteClassID, 11);
    EXPECT_EQ(read.mDefPaletteClassIndex, -1);
    EXPECT_TRUE(read.mPaletteClasses.IsEmpty());
    EXPECT_EQ(read.mPaletteClassPtrs[3]->mPalettePtrs[0]->mName, "gesture");
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Updated StyleGuide: \"test.bin\" to most recent version."));

    // Written back in the current form, it reads without a conversion.
    mConsole.Clear();
    StyleGuide current;
    ASSERT_TRUE(ReadStreamFile(RefTo(current), WriteStreamFile(RefTo(read))));
    EXPECT_EQ(Outline(current), Outline(read));
    EXPECT_THAT(mConsole.GetText(), Not(HasSubstr("Updated")));
}

TEST_F(Acting, ReadingRepairsIdsDefaultsAndOrphanedPalettes) {
    StyleGuide guide;
    ActingPaletteClass& paletteClass = guide.AddPaletteClass(true);
    paletteClass.mName = "odd";
    paletteClass.AddPalette().mGroupMembershipUID = 99;
    paletteClass.mPaletteGroupPtrs[0]->miUniqueID = 0;
    paletteClass.AddGroup("second").miUniqueID = 0;
    const int next = paletteClass.miNextUniqueID;
    // A class stored without groups gets its default group, and a palette without an id gets one after it.
    ActingPaletteClass& bare = guide.AddPaletteClass(true);
    bare.AddPalette().miUniqueID = 0;
    bare.mPaletteGroupPtrs.clear();
    const int bareNext = bare.miNextUniqueID;
    guide.mDefPaletteClassID = 42;

    StyleGuide read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(guide))));
    const ActingPaletteClass& repaired = *read.mPaletteClassPtrs[0];
    EXPECT_EQ(repaired.mPaletteGroupPtrs[0]->miUniqueID, next);
    EXPECT_EQ(repaired.mPaletteGroupPtrs[1]->miUniqueID, next + 1);
    EXPECT_EQ(repaired.mDefaultPaletteGroupID, next);
    EXPECT_EQ(repaired.mPalettePtrs[0]->mGroupMembershipUID, next);
    EXPECT_EQ(read.mDefPaletteClassID, repaired.miUniqueID);
    const ActingPaletteClass& filled = *read.mPaletteClassPtrs[1];
    ASSERT_EQ(filled.mPaletteGroupPtrs.size(), 1u);
    EXPECT_EQ(filled.GetDefaultPaletteGroup()->mName, "Default");
    EXPECT_EQ(filled.mDefaultPaletteGroupID, bareNext);
    EXPECT_EQ(filled.mPalettePtrs[0]->miUniqueID, bareNext + 1);
    EXPECT_EQ(filled.mPalettePtrs[0]->mGroupMembershipUID, bareNext);
    const std::string text = mConsole.GetText();
    EXPECT_THAT(text, HasSubstr("ActingPaletteGroup \"Default\", unique ID not found.  Updating..."));
    EXPECT_THAT(text, HasSubstr("ActingPaletteGroup \"second\", unique ID not found.  Updating..."));
    EXPECT_THAT(text, HasSubstr("Updated Acting Palette Class: \"odd\" to most recent version."));
    EXPECT_THAT(text, HasSubstr("Warning, no default palette class specified for StyleGuide"));
    EXPECT_THAT(text, Not(HasSubstr("Updated StyleGuide")));
}

// A class stored without an id gets the guide's next one, and a default index of the older form that names no
// class makes the first class the default; only a known class can be made the default by hand.
TEST_F(Acting, ReadingGivesAClassAnIdAndADefaultIndexOfNoClassTheFirstClass) {
    StyleGuide guide;
    for (const char* name : {"calm", "angry"}) guide.AddPaletteClass(true).mName = name;
    guide.mPaletteClassPtrs[1]->miUniqueID = 0;
    guide.mDefPaletteClassIndex = 7;
    const int next = guide.miNextUniqueID;

    StyleGuide read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(guide))));
    ASSERT_EQ(read.mPaletteClassPtrs.size(), 2u);
    EXPECT_EQ(read.mPaletteClassPtrs[1]->miUniqueID, next);
    EXPECT_EQ(read.miNextUniqueID, next + 1);
    EXPECT_EQ(read.mDefPaletteClassID, read.mPaletteClassPtrs[0]->miUniqueID);
    EXPECT_EQ(read.mDefPaletteClassIndex, -1);
    const std::string text = mConsole.GetText();
    EXPECT_THAT(text,
                HasSubstr("Warning: While serializing ActingPaletteClass \"angry\", unique ID not found.  "
                          "Updating..."));
    EXPECT_THAT(text,
                HasSubstr("Warning, invalid default palette class specified for StyleGuide \"test.bin\".  "
                          "Setting default to be ActingPaletteClass \"calm\""));
    EXPECT_THAT(text, HasSubstr("Updated StyleGuide: \"test.bin\" to most recent version."));

    EXPECT_FALSE(read.SetDefaultPaletteClass(next + 1));
    EXPECT_EQ(read.GetDefaultPaletteClass()->mName, "calm");
    EXPECT_TRUE(read.SetDefaultPaletteClass(next));
    EXPECT_EQ(read.GetDefaultPaletteClass()->mName, "angry");
}

TEST_F(Acting, CopiesAreDeepAndKeepTheIdsOfGroupsAndPalettes) {
    StyleGuide guide;
    Fill(guide);
    StyleGuide target;
    guide.CopyInto(target);
    ActingPaletteClass& copiedAngry = *target.mPaletteClassPtrs[1];
    EXPECT_EQ(copiedAngry.miNextUniqueID, guide.mPaletteClassPtrs[1]->miNextUniqueID + 6);
    copiedAngry.miNextUniqueID = guide.mPaletteClassPtrs[1]->miNextUniqueID;
    EXPECT_EQ(Outline(target), Outline(guide));

    // A class copied into another: ids kept, two ids drawn per palette, a new class id; its default group and
    // its other names go with it.
    ActingPaletteClass& angry = *guide.mPaletteClassPtrs[1];
    ASSERT_TRUE(angry.SetDefaultPaletteGroup(angry.FindGroupByName("stomping")->miUniqueID));
    StyleGuide other;
    ActingPaletteClass& copy = other.AddPaletteClass(true);
    const int drawn = other.miNextUniqueID;
    angry.CopyInto(copy, other, other.GetOverridableHandle());
    EXPECT_EQ(copy.miUniqueID, drawn);
    EXPECT_EQ(copy.GetDefaultPaletteGroup()->mName, "stomping");
    ASSERT_EQ(copy.mAlternateNames.GetSize(), 1);
    EXPECT_EQ(copy.mAlternateNames[0], "furious");
    EXPECT_EQ(copy.miNextUniqueID, angry.miNextUniqueID + 6);
    EXPECT_EQ(copy.mPalettePtrs[2]->miUniqueID, angry.mPalettePtrs[2]->miUniqueID);
    EXPECT_EQ(copy.mPalettePtrs[2]->mResourcePtrs[0]->GetFadeTime(), 0.4f);

    // Copies by value own what they hold: the source may go first.
    auto source = std::make_unique<ActingPaletteClass>(angry);
    ActingPaletteClass byValue(*source);
    source.reset();
    ASSERT_EQ(byValue.mPalettePtrs.size(), 3u);
    EXPECT_EQ(byValue.mPalettePtrs[1]->mResourcePtrs[0]->GetName(), "shake.anm");
    EXPECT_EQ(byValue.mPalettePtrs[1]->mResourcePtrs[0]->GetFadeTime(), 0.4f);
    EXPECT_EQ(byValue.mPalettePtrs[1]->GetOverridableValues().GetParents(),
              std::vector{byValue.GetOverridableHandle()});
}

// Loading a class's dependants loads its groups' idles and its palettes' resources; a palette is found by its
// id, and an assigned class is a copy that owns its palettes under the ids of the class it copies.
TEST_F(Acting, AClassLoadsWhatItsGroupsAndPalettesNeedAndCopiesThemWhole) {
    for (const char* name : {"wave.anm", "sway.anm"}) WriteResource(name, Animation());
    StyleGuide guide;
    ActingPaletteClass& paletteClass = guide.AddPaletteClass(true);
    paletteClass.GetDefaultPaletteGroup()->mIdle.SetByName("sway.anm");
    ActingPalette& palette = paletteClass.AddPalette();
    palette.AddResource("wave.anm");
    EXPECT_TRUE(Succeeded(Meta::LoadDependantResources(RefTo(paletteClass))));
    EXPECT_TRUE(Handle<Animation>("wave.anm").IsLoaded());
    EXPECT_TRUE(Handle<Animation>("sway.anm").IsLoaded());
    EXPECT_TRUE(paletteClass.AnyPaletteHasResource());
    EXPECT_EQ(paletteClass.FindPaletteByID(palette.miUniqueID), &palette);
    EXPECT_EQ(paletteClass.FindPaletteByID(palette.miUniqueID + 100), nullptr);
    palette.AddResource("missing.anm");
    EXPECT_TRUE(Succeeded(Meta::LoadDependantResources(RefTo(palette))));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Failed to load: missing.anm"));

    ActingPaletteClass assigned;
    assigned = paletteClass;
    EXPECT_EQ(assigned.miUniqueID, paletteClass.miUniqueID);
    const ActingPalette* copy = assigned.FindPaletteByID(palette.miUniqueID);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &palette);
    ASSERT_EQ(copy->mResourcePtrs.size(), 2u);
    EXPECT_EQ(copy->mResourcePtrs[0]->GetName(), "wave.anm");
    EXPECT_EQ(assigned.GetDefaultPaletteGroup()->mIdle.GetAnimation().GetObjectName(), "sway.anm");
}

TEST_F(Acting, RemovingTheDefaultClassNamesANewOne) {
    StyleGuide guide;
    const int calm = guide.AddPaletteClass(true).miUniqueID;
    guide.mPaletteClassPtrs[0]->mName = "calm";
    guide.AddPaletteClass(true).mName = "angry";
    EXPECT_EQ(guide.mDefPaletteClassID, calm);
    guide.RemovePaletteClass(calm);
    EXPECT_EQ(guide.GetDefaultPaletteClass()->mName, "angry");
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Setting new default palette class to \"angry\""));
    guide.RemovePaletteClass(guide.mDefPaletteClassID);
    EXPECT_EQ(guide.mDefPaletteClassID, UID::InvalidID);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("No palette classes remain"));
    EXPECT_EQ(&guide.GetUserPaletteClass(), &guide.GetUserPaletteClass());
    EXPECT_EQ(guide.mPaletteClassPtrs.size(), 1u);
}

TEST_F(Acting, PaletteResourcesAreFoundAndRemovedByNameInAnyCase) {
    ActingPalette palette;
    palette.AddResource("Nod.anm");
    palette.AddResource("shrug.anm");
    palette.AddResource("nod.anm");
    EXPECT_TRUE(palette.HasResource("NOD.ANM"));
    palette.RenameResource("SHRUG.ANM", "wave.anm");
    EXPECT_EQ(palette.mResourcePtrs[1]->GetName(), "wave.anm");
    palette.RemoveResource("nod.anm");
    ASSERT_EQ(palette.mResourcePtrs.size(), 1u);

    ActingPalette::EnumActiveDuring during;
    EXPECT_FALSE(Succeeded(Meta::FromString(during, String("Talking"))));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Enum value \"Talking\" not found!"));
    EXPECT_TRUE(Succeeded(Meta::FromString(during, String("talking"))));
    EXPECT_EQ(during.mVal, ActingPalette::eTalking);
}

// Written twice: the file that the first write leaves read-only is replaced, and read-only again.
TEST_F(Acting, TheAutoActingPreferencesAreWrittenWithTheirDefaults) {
    ASSERT_TRUE(StyleGuide::WriteDefaultAutoActingPreferences(mGame.GetEnginePath()));
    ASSERT_TRUE(StyleGuide::WriteDefaultAutoActingPreferences(mGame.GetEnginePath()));
    EXPECT_EQ(GetFileSystem().GetFileAccess(StyleGuide::kAutoActingPreferencesFile), kAccessRead);
    PropertySet read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), mGame.Read("Properties/Preferences/prefs_auto_acting.prop")));
    EXPECT_EQ(read.GetKeys(KeyScope::eLocal).size(), 24u);
    EXPECT_EQ(read.GetKeyValue<int>(Symbol("Procedural Look At Base Priority")), 50);
    EXPECT_EQ(read.GetKeyValue<float>(Symbol("Procedural Look At Fade Time")), 0.3f);
    EXPECT_EQ(read.GetKeyValue<TRange<float>>(Symbol("Auto-acted Animation Scale Range Default")),
              (TRange<float>{1.0f, 1.0f}));
    EXPECT_EQ(read.GetKeyValue<String>(Symbol("Style Guide Preview Agent")), String());
}

}  // namespace
}  // namespace kestrune
