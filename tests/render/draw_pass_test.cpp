#include <gmock/gmock.h>

#include <algorithm>
#include <memory>

#include "render/draw_pass.h"
#include "render/effects.h"
#include "render/render_fixture.h"
#include "scene/render_object.h"
#include "support/allocation_watch.h"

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

using DrawPassOrder = RenderFixture;

// Within a run of one effect and state the draws of one mesh follow each other, set by set, whatever order
// the objects queued them in; draws that bind the same keep that order. The order itself and the flush's
// sort, which makes each item's key once, agree.
TEST_F(DrawPassOrder, ItemsOfOneEffectAndStateGoByMeshNameThenSetAndKeepTheirOrderOtherwise) {
    Recorder first(0), second(0);
    std::vector<Handle<D3DMesh>> meshes;
    for (const char* name : {"b.d3dmesh", "a.d3dmesh"}) {
        std::unique_ptr<D3DMesh> mesh = MakeCubeMesh();
        mesh->mName = name;
        mesh->mTriangleSets.Append(D3DMesh::TriangleSet(mesh->mTriangleSets[0]));
        meshes.push_back(mCache.CacheObject(name, std::move(mesh)));
    }
    K3EffectInstance* effect = &K3EffectInstance::GetAll()[0];
    // Queued as objects come: b's second set, a's first, b's first, a's second, a's first again.
    const std::pair<int, int> queued[] = {{0, 1}, {1, 0}, {0, 0}, {1, 1}, {1, 0}};
    std::vector<DrawItem> items(std::size(queued));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto [mesh, set] = queued[i];
        items[i].mpOwner = i == 4 ? &second : &first;
        items[i].mpEffect = effect;
        items[i].mhMesh = meshes[std::size_t(mesh)];
        items[i].mpTriangleSet = &meshes[std::size_t(mesh)].GetObject()->mTriangleSets[set];
        items[i].mQueued = std::uint32_t(i);
    }
    using Drawn = std::pair<std::string, const RenderObjectInterface*>;
    const auto drawnIn = [](std::span<DrawItem* const> order) {
        std::vector<Drawn> drawn;
        for (const DrawItem* item : order) {
            const D3DMesh& mesh = *item->mhMesh.GetObject();
            const auto set = item->mpTriangleSet - mesh.mTriangleSets.begin();
            drawn.emplace_back(std::string(mesh.mName) + "/" + std::to_string(set), item->mpOwner);
        }
        return drawn;
    };
    std::vector<DrawItem*> order;
    for (DrawItem& item : items) order.push_back(&item);
    std::vector<DrawItem*> flushed = order;
    std::ranges::stable_sort(
        order, [](const DrawItem* a, const DrawItem* b) { return DrawPass::DrawItemLess(*a, *b); });
    DrawPass::SortItems(flushed);
    for (const auto& sorted : {order, flushed}) {
        EXPECT_THAT(drawnIn(sorted),
                    testing::ElementsAre(Drawn{"a.d3dmesh/0", &first}, Drawn{"a.d3dmesh/0", &second},
                                         Drawn{"a.d3dmesh/1", &first}, Drawn{"b.d3dmesh/0", &first},
                                         Drawn{"b.d3dmesh/1", &first}));
    }

    // The next flush of the same items in the same order sorts them the same, and one in which an item
    // binds otherwise sorts anew: the second owner's a/0 becomes b/1, the first owner's a/1 becomes b/0.
    std::vector<DrawItem*> again;
    for (DrawItem& item : items) again.push_back(&item);
    DrawPass::SortItems(again);
    EXPECT_EQ(again, flushed);
    items[4].mhMesh = meshes[0];
    items[4].mpTriangleSet = &meshes[0].GetObject()->mTriangleSets[1];
    items[3].mhMesh = meshes[0];
    items[3].mpTriangleSet = &meshes[0].GetObject()->mTriangleSets[0];
    std::vector<DrawItem*> changed;
    for (DrawItem& item : items) changed.push_back(&item);
    DrawPass::SortItems(changed);
    EXPECT_THAT(drawnIn(changed),
                testing::ElementsAre(Drawn{"a.d3dmesh/0", &first}, Drawn{"b.d3dmesh/0", &first},
                                     Drawn{"b.d3dmesh/0", &first}, Drawn{"b.d3dmesh/1", &first},
                                     Drawn{"b.d3dmesh/1", &second}));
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

// Enough of them that the sort does not just insert them one by one.
TEST(DrawPass, ItemsThatSortAlikeDrawInTheOrderInWhichTheyCame) {
    struct Noter : RenderObjectInterface {
        Noter(int layer, std::vector<const Noter*>& drawn) : RenderObjectInterface(nullptr), mDrawn(drawn) {
            SetRenderLayer(layer);
        }
        void DoRender(int) override { mDrawn.push_back(this); }
        std::vector<const Noter*>& mDrawn;
    };
    std::vector<const Noter*> drawn;
    std::vector<std::unique_ptr<Noter>> objects;
    for (int i = 0; i < 200; ++i) objects.push_back(std::make_unique<Noter>(i * 7 % 3, drawn));
    std::vector<const Noter*> expected;
    for (const int layer : {0, 1, 2}) {
        for (const auto& object : objects) {
            if (object->GetRenderLayer() == layer) expected.push_back(object.get());
        }
    }

    // The second frame is a steady one, which takes no memory for drawing.
    drawn.reserve(objects.size());
    for (int frame = 0; frame < 2; ++frame) {
        drawn.clear();
        const AllocationWatch watch;
        for (const auto& object : objects) DrawPass::AllocateDrawItem().mpOwner = object.get();
        DrawPass::FlushDrawList(0);
        EXPECT_EQ(drawn, expected);
        if (frame == 1 && AllocationWatch::IsAvailable()) {
            EXPECT_EQ(watch.GetLargest(), 0u);
        }
    }
}

}  // namespace
}  // namespace kestrune
