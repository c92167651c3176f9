#include <gmock/gmock.h>

#include "render/draw_pass.h"
#include "render/effects.h"
#include "scene/render_object.h"

namespace kestrune {
namespace {

// An object that notes the passes in which it drew itself.
struct Recorder : RenderObjectInterface {
    explicit Recorder(int layer, std::vector<int>* log = nullptr)
        : RenderObjectInterface(nullptr), mpLog(log) {
        SetRenderLayer(layer);
    }
    void DoRender(int) override {
        if (mpLog) mpLog->push_back(GetRenderLayer());
    }
    std::vector<int>* mpLog;
};

TEST(DrawPass, TheSortIsAStrictOrderThatPutsLayersFirstThenEffectsBeforeSelfDrawnItems) {
    Recorder low(1), high(5);
    std::span<K3EffectInstance> effects = K3EffectInstance::GetAll();
    ASSERT_GE(effects.size(), 2u);
    const auto item = [](Recorder& owner, K3EffectInstance* effect, std::uint32_t state = 0) {
        DrawItem value;
        value.mpOwner = &owner;
        value.mpEffect = effect;
        value.mState = state;
        return value;
    };
    const DrawItem plainLow = item(low, nullptr), plainHigh = item(high, nullptr);
    const DrawItem firstLow = item(low, &effects[0]), secondLow = item(low, &effects[1]);
    const DrawItem firstLowBlended = item(low, &effects[0], DrawState::Make(3, 1, 3));
    struct Case {
        const DrawItem* a;
        const DrawItem* b;
        bool less;
    };
    const Case cases[] = {
        {&plainLow, &plainHigh, true},        {&plainHigh, &plainLow, false},
        {&firstLow, &plainLow, true},         {&plainLow, &firstLow, false},
        {&plainLow, &plainLow, false},        {&firstLow, &secondLow, true},
        {&secondLow, &firstLow, false},       {&firstLow, &firstLowBlended, true},
        {&firstLowBlended, &firstLow, false},
    };
    for (const Case& test : cases) EXPECT_EQ(DrawPass::DrawItemLess(*test.a, *test.b), test.less);
}

TEST(DrawPass, SelfDrawnItemsDrawInLayerOrderExceptInPassOneAndThePoolGrowsAndIsReused) {
    std::vector<int> log;
    Recorder high(5, &log), low(1, &log);
    for (const int pass : {0, 1}) {
        DrawPass::AllocateDrawItem().mpOwner = &high;
        DrawPass::AllocateDrawItem().mpOwner = &low;
        DrawPass::FlushDrawList(pass);
    }
    EXPECT_EQ(log, (std::vector<int>{1, 5, 5, 1}));

    // More items than any fixed pool would hold, all drawn and all given back.
    log.clear();
    for (int i = 0; i < 1500; ++i) DrawPass::AllocateDrawItem().mpOwner = &low;
    DrawPass::FlushDrawList(0);
    EXPECT_EQ(log.size(), 1500u);
    const DrawPass::Statistics after = DrawPass::GetStatistics();
    EXPECT_EQ(after.mFree, after.mCapacity);
    EXPECT_GE(after.mPeak, 1500);
    DrawPass::AllocateDrawItem().mpOwner = &low;
    DrawPass::FlushDrawList(1);
    EXPECT_EQ(DrawPass::GetStatistics().mCapacity, after.mCapacity);
    EXPECT_EQ(DrawPass::GetQueuedCount(), 0u);
}

}  // namespace
}  // namespace kestrune
