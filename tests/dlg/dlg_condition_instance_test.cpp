#include "dlg/dlg_condition_instance.h"
#include "dlg_fixture.h"
#include "platform/clock.h"

namespace kestrune {
namespace {

using testing::HasSubstr;

class DlgConditionInstances : public DlgFixture {
protected:
    DlgConditionInstances() { platform::SetClockStep(500); }
    ~DlgConditionInstances() override { platform::SetClockStep(std::nullopt); }

    static DlgConditionTime& AddTime(DlgConditionSet& set, float seconds) {
        auto time = std::make_unique<DlgConditionTime>();
        time->mSeconds = seconds;
        return static_cast<DlgConditionTime&>(set.AddCondition(std::move(time)));
    }
};

TEST_F(DlgConditionInstances, ATimeConditionHoldsOnceItsSecondsHavePassedSinceTheSetStarted) {
    DlgConditionSet set;
    AddTime(set, 2.5f);
    const DlgConditionSetInstance instance(&set);
    for (int step = 0; step < 4; ++step) platform::StepClock();
    EXPECT_FALSE(instance.EvaluateAll(nullptr));
    platform::StepClock();
    EXPECT_TRUE(instance.EvaluateAll(nullptr));

    DlgConditionSet never;
    AddTime(never, -1.0f);
    const DlgConditionSetInstance negative(&never);
    for (int step = 0; step < 10; ++step) platform::StepClock();
    EXPECT_FALSE(negative.EvaluateAll(nullptr));
    EXPECT_TRUE(DlgConditionSetInstance(nullptr).EvaluateAll(nullptr));
}

TEST_F(DlgConditionInstances, InputConditionsHoldWhenTheirInputIsGivenAndGoWithTheirInstances) {
    DlgConditionSet set;
    set.AddCondition(std::make_unique<DlgConditionInput>());
    set.AddCondition(std::make_unique<DlgConditionInput>());
    int id = 0;
    {
        const DlgConditionSetInstance instance(&set);
        EXPECT_TRUE(instance.GetInputInstanceID(id));
        EXPECT_THAT(mConsole.GetText(),
                    HasSubstr("Warning, DlgConditionSetInstance has > 1 input instances...\n"));
        const std::vector<int> waiting = CollectInputIDs(false);
        ASSERT_EQ(waiting.size(), 2u);
        EXPECT_EQ(waiting[1], id);
        EXPECT_EQ(waiting[0] + 1, id);
        SetInputState(id, true);
        EXPECT_FALSE(instance.EvaluateAll(nullptr));
        SetInputState(waiting[0], true);
        EXPECT_TRUE(instance.EvaluateAll(nullptr));
    }
    EXPECT_TRUE(CollectInputIDs(true).empty());
    SetInputState(id, true);
    EXPECT_TRUE(CollectInputIDs(true).empty());
}

TEST_F(DlgConditionInstances, AConditionThatIsGoneNeverHolds) {
    DlgConditionSet set;
    AddTime(set, 0.0f);
    set.AddCondition(std::make_unique<DlgConditionInput>());
    const DlgConditionSetInstance instance(&set);
    int id = 0;
    ASSERT_TRUE(instance.GetInputInstanceID(id));
    SetInputState(id, true);
    EXPECT_TRUE(instance.EvaluateAll(nullptr));
    set.ClearConditions();
    EXPECT_FALSE(instance.GetConditionInstances()[0]->Evaluate(nullptr));
    EXPECT_FALSE(instance.GetConditionInstances()[1]->Evaluate(nullptr));
}

TEST_F(DlgConditionInstances, ARuleConditionHoldsWhenItsRuleDoes) {
    DlgConditionSet set;
    auto rule = std::make_unique<DlgConditionRule>();
    rule->mRule.mConditions.GetItem("", true)->Set(Symbol("door"), true);
    set.AddCondition(std::move(rule));
    const DlgConditionSetInstance instance(&set);
    EXPECT_FALSE(instance.EvaluateAll(nullptr));
    RuntimeGameLogic::GetProps().GetObject()->Set(Symbol("door"), true);
    EXPECT_TRUE(instance.EvaluateAll(nullptr));
}

}  // namespace
}  // namespace kestrune
