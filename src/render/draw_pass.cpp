// The draw pass: the pool of draw items, the draw list, the sort and the flush.

#include "render/draw_pass.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <numeric>
#include <tuple>

#include "core/prefetch.h"
#include "render/dim_selection.h"
#include "render/effects.h"
#include "render/render_device.h"
#include "scene/render_object.h"
#include "script/loading_call.h"

namespace kestrune {
namespace {

using platform::Primitive;

// Items are kept in a deque, so that a growing pool never moves the queued ones.
struct DrawItemPool {
    std::deque<DrawItem> mItems;
    std::vector<DrawItem*> mFree;
    int mPeak = 0;
    std::uint64_t mOperations = 0;

    DrawItem& Allocate() {
        if (mFree.empty()) mFree.push_back(&mItems.emplace_back());
        DrawItem* item = mFree.back();
        mFree.pop_back();
        // The next one is given out by the next submission, which writes it.
        if (!mFree.empty()) PrefetchRecord(*mFree.back());
        item->mpOwner = nullptr;
        item->mpEffect = nullptr;
        item->mpParameters = nullptr;
        item->mhMesh.Clear();
        item->mpTriangleSet = nullptr;
        item->mpAlphaBuffer = nullptr;
        item->mState = 0;
        item->mKey = {};
        ++mOperations;
        mPeak = std::max(mPeak, int(mItems.size() - mFree.size()));
        return *item;
    }

    void Release(DrawItem& item) {
        item.mhMesh.Clear();
        item.mpOwner = nullptr;
        item.mpEffect = nullptr;
        mFree.push_back(&item);
        ++mOperations;
    }

    // With every item back, the next are given out in the order in which they are kept.
    void OrderFree() {
        if (mFree.size() != mItems.size()) return;
        std::size_t at = mItems.size();
        for (DrawItem*& item : mFree) item = &mItems[--at];
    }
};

using MeshPlace = std::pair<const HandleObjectInfo*, int>;

// What a sort was given, item by item, and the places that it took the items from, in sorted order. Items
// that come with the same keys in the same order, as those of a steady frame do, sort the same.
struct SortedOrder {
    std::vector<std::pair<DrawSortKey, std::uint32_t>> mGiven;
    std::vector<std::uint32_t> mFrom;
};

struct DrawList {
    DrawItemPool mPool;
    std::vector<DrawItem*> mItems;
    // The runs of the loading call when the first item was queued. They only grow, so that no item is stale
    // while the call has not run since.
    std::uint64_t mFirstLoadingCalls = 0;
    // The meshes of a flush with the places of their names, by record and by name; kept for the next.
    std::vector<MeshPlace> mMeshes;
    std::vector<MeshPlace> mByName;
    SortedOrder mLastSort;
    std::vector<DrawItem*> mSorted;
};

DrawList& GetDrawList() {
    static DrawList list;
    return list;
}

constexpr int kLessEqual = 3;

void SetCullFromFlags(int flags) {
    if (flags & DrawState::kNoCull) {
        RenderDevice::SetCullMode(RenderDevice::kCullNone);
    } else {
        RenderDevice::SetMirrored(false);
        RenderDevice::SetCullMode((flags & DrawState::kCullCounterClockwise)
                                      ? RenderDevice::kCullCounterClockwise
                                      : RenderDevice::kCullClockwise);
    }
}

// Whether the loading call has run since the item was queued: its object is drawn at the next frame.
bool IsStale(const DrawItem& item) {
    return item.mLoadingCalls != LoadingCall::GetRunCount();
}

// The mesh of an item, loaded on demand; null when it cannot be had.
const D3DMesh* MeshOf(const DrawItem& item) {
    return item.mhMesh.GetObject();
}

// Binds what changed since the last item and draws it.
struct Binder {
    const D3DMesh* mpMesh = nullptr;
    K3VertexBuffer* mpAlpha = nullptr;
    bool mbAlphaBound = false;

    void Forget() {
        mpMesh = nullptr;
        mbAlphaBound = false;
    }

    // False when the item's mesh cannot be had, and the item is skipped.
    bool Bind(const DrawItem& item) {
        if (IsStale(item)) return false;
        const D3DMesh* mesh = MeshOf(item);
        if (!mesh || !item.mpTriangleSet) return false;
        if (mesh != mpMesh) {
            DrawPass::BindMeshStreams(*mesh);
            mpMesh = mesh;
        }
        if (!mbAlphaBound || item.mpAlphaBuffer != mpAlpha) {
            RenderDevice::SetStreamSource(platform::kAttrAlpha, item.mpAlphaBuffer);
            mpAlpha = item.mpAlphaBuffer;
            mbAlphaBound = true;
        }
        return true;
    }
};

// The place of the item's set among its mesh's sets; -1 without a mesh.
int SetIndexOf(const DrawItem& item) {
    const D3DMesh* mesh = MeshOf(item);
    if (!mesh) return -1;
    const auto& sets = mesh->mTriangleSets;
    for (int i = 0; i < sets.GetSize(); ++i) {
        if (&sets[i] == item.mpTriangleSet) return i;
    }
    return -1;
}

// The key of an item, the place of its mesh left at 0; without an effect only the layer counts.
DrawSortKey KeyOf(const DrawItem& item) {
    DrawSortKey key;
    key.mLayer = item.mpOwner ? item.mpOwner->GetRenderLayer() : 0;
    if (!item.mpEffect) {
        key.mEffect = std::numeric_limits<int>::max();
        return key;
    }
    key.mEffect = item.mpEffect->GetNumber();
    key.mState = item.mState;
    key.mSet = SetIndexOf(item);
    return key;
}

const String& NameOf(const HandleObjectInfo* record) {
    return record ? record->GetName() : String::EmptyString;
}

// Each item's key, with the meshes in the order of their names: one name, one place.
void MakeSortKeys(std::span<DrawItem* const> items, DrawList& list) {
    std::vector<MeshPlace>& meshes = list.mMeshes;
    meshes.clear();
    for (DrawItem* item : items) {
        item->mKey = KeyOf(*item);
        if (item->mpEffect) meshes.emplace_back(item->mhMesh.GetRecord(), 0);
    }
    const auto placeOf = [&meshes](const HandleObjectInfo* record) -> int& {
        return std::ranges::lower_bound(meshes, record, std::less<>(), &MeshPlace::first)->second;
    };
    std::ranges::sort(meshes, std::less<>(), &MeshPlace::first);
    const auto sameRecord = [](const MeshPlace& a, const MeshPlace& b) { return a.first == b.first; };
    meshes.erase(std::unique(meshes.begin(), meshes.end(), sameRecord), meshes.end());
    std::vector<MeshPlace>& byName = list.mByName;
    byName.assign(meshes.begin(), meshes.end());
    std::ranges::sort(byName, {}, [](const MeshPlace& mesh) -> const String& { return NameOf(mesh.first); });
    for (std::size_t i = 1; i < byName.size(); ++i) {
        const bool same = NameOf(byName[i - 1].first) == NameOf(byName[i].first);
        byName[i].second = byName[i - 1].second + (same ? 0 : 1);
        placeOf(byName[i].first) = byName[i].second;
    }
    for (DrawItem* item : items) {
        if (item->mpEffect) item->mKey.mMesh = placeOf(item->mhMesh.GetRecord());
    }
}

bool TakesPrePass(const DrawItem& item) {
    const int flags = DrawState::Flags(item.mState);
    return item.mpEffect && DrawState::ZFunction(item.mState) == kLessEqual && (flags & DrawState::kZTest) &&
           (flags & DrawState::kZWrite);
}

// Depth only, with each item's own culling and the same vertex program as the main walk.
void DrawDepthPrePass(std::span<DrawItem* const> items) {
    static const EffectParameterBundle none;
    RenderDevice::SetColorWrite(false);
    RenderDevice::SetZWrite(true);
    RenderDevice::SetZEnable(true);
    RenderDevice::SetZTestFunction(kLessEqual);
    Binder binder;
    K3EffectInstance* effect = nullptr;
    bool begun = false;
    for (DrawItem* item : items) {
        if (!TakesPrePass(*item)) continue;
        if (item->mpEffect != effect) {
            if (effect) {
                effect->EndPass();
                effect->End();
            }
            effect = item->mpEffect;
            (void)effect->Begin();
            binder.Forget();
            begun = false;
        }
        if (!binder.Bind(*item)) continue;
        SetCullFromFlags(DrawState::Flags(item->mState));
        const bool changed = effect->Apply(item->mpParameters ? *item->mpParameters : none, true);
        if (!begun) {
            effect->BeginPass(0);
            begun = true;
        } else if (changed) {
            effect->CommitChanges();
        }
        DrawPass::DrawTriangleSet(*item->mpTriangleSet);
    }
    if (effect) {
        effect->EndPass();
        effect->End();
    }
    RenderDevice::SetColorWrite(true);
}

void ApplyItemState(std::uint32_t state, int pass) {
    const int flags = DrawState::Flags(state);
    RenderDevice::SetZEnable((flags & DrawState::kZTest) != 0);
    RenderDevice::SetZWrite((flags & DrawState::kZWrite) != 0);
    RenderDevice::SetZTestFunction(DrawState::ZFunction(state));
    SetCullFromFlags(flags);
    RenderDevice::SetBlendMode(pass == 2 ? RenderDevice::kBlendNormal : DrawState::BlendMode(state));
}

// Runs of one effect and state, each drawn once per pass of the effect.
void DrawMainWalk(std::span<DrawItem* const> items, int pass) {
    static const EffectParameterBundle none;
    Binder binder;
    std::size_t index = 0;
    while (index < items.size()) {
        DrawItem& first = *items[index];
        if (!first.mpEffect) {
            RenderDevice::SetVertexShader(nullptr);
            if (first.mpOwner && !IsStale(first)) first.mpOwner->DoRender(pass);
            binder.Forget();
            ++index;
            continue;
        }
        std::size_t end = index + 1;
        while (end < items.size() && items[end]->mpEffect == first.mpEffect &&
               items[end]->mState == first.mState)
            ++end;
        K3EffectInstance& effect = *first.mpEffect;
        ApplyItemState(first.mState, pass);
        // An effect without passes still draws its run once.
        const int passes = std::max(effect.Begin(), 1);
        binder.Forget();
        for (int effectPass = 0; effectPass < passes; ++effectPass) {
            bool begun = false;
            for (std::size_t i = index; i < end; ++i) {
                DrawItem& item = *items[i];
                if (!binder.Bind(item)) continue;
                const bool changed = effect.Apply(item.mpParameters ? *item.mpParameters : none, false);
                if (!begun) {
                    effect.BeginPass(effectPass);
                    begun = true;
                } else if (changed) {
                    effect.CommitChanges();
                }
                DrawPass::DrawTriangleSet(*item.mpTriangleSet);
            }
            if (begun) effect.EndPass();
        }
        effect.End();
        RenderDevice::SetColorWrite(true);
        index = end;
    }
}

void BeginDrawPassHook(int) {}

bool SubmitSelf(RenderObjectInterface& object, int) {
    if (!IsNewRenderingSystem()) return false;
    DrawPass::AllocateDrawItem().mpOwner = &object;
    return true;
}

}  // namespace

DrawItem& DrawPass::AllocateDrawItem() {
    DrawList& list = GetDrawList();
    DrawItem& item = list.mPool.Allocate();
    item.mQueued = static_cast<std::uint32_t>(list.mItems.size());
    item.mLoadingCalls = LoadingCall::GetRunCount();
    if (list.mItems.empty()) list.mFirstLoadingCalls = item.mLoadingCalls;
    list.mItems.push_back(&item);
    return item;
}

std::size_t DrawPass::GetQueuedCount() {
    return GetDrawList().mItems.size();
}

bool DrawPass::DrawItemLess(const DrawItem& a, const DrawItem& b) {
    const DrawSortKey keyA = KeyOf(a);
    DrawSortKey keyB = KeyOf(b);
    if (a.mpEffect && b.mpEffect && a.mhMesh.GetRecord() != b.mhMesh.GetRecord()) {
        const int names = a.mhMesh.GetObjectName().compare(b.mhMesh.GetObjectName());
        keyB.mMesh = names < 0 ? 1 : names > 0 ? -1 : 0;
    }
    return keyA < keyB;
}

void DrawPass::SortItems(std::span<DrawItem*> items) {
    DrawList& list = GetDrawList();
    MakeSortKeys(items, list);
    SortedOrder& last = list.mLastSort;
    const auto given = [](const DrawItem* item) { return std::pair(item->mKey, item->mQueued); };
    const bool same =
        last.mGiven.size() == items.size() &&
        std::ranges::equal(items, last.mGiven,
                           [&](const DrawItem* item, const std::pair<DrawSortKey, std::uint32_t>& key) {
                               return given(item) == key;
                           });
    if (!same) {
        last.mGiven.clear();
        std::ranges::transform(items, std::back_inserter(last.mGiven), given);
        last.mFrom.resize(items.size());
        std::iota(last.mFrom.begin(), last.mFrom.end(), 0u);
        // Equals by the order in which they came, then by their places: a stable sort would take a buffer.
        std::ranges::sort(last.mFrom, [&](std::uint32_t a, std::uint32_t b) {
            return std::tie(last.mGiven[a], a) < std::tie(last.mGiven[b], b);
        });
    }
    list.mSorted.clear();
    for (const std::uint32_t from : last.mFrom) list.mSorted.push_back(items[from]);
    std::ranges::copy(list.mSorted, items.begin());
}

void DrawPass::FlushDrawList(int pass) {
    DrawList& list = GetDrawList();
    // Those that the loading call may have undercut are not even sorted; the walks check again, since a
    // draw may load.
    if (list.mFirstLoadingCalls != LoadingCall::GetRunCount()) {
        std::erase_if(list.mItems, [&](DrawItem* item) {
            if (!IsStale(*item)) return false;
            list.mPool.Release(*item);
            return true;
        });
    }
    if (list.mItems.empty()) return;
    if (pass != 1) {
        SortItems(list.mItems);
    }
    RenderDevice::SetBlendMode(RenderDevice::kBlendNormal);
    if (pass == 0) DrawDepthPrePass(list.mItems);
    DrawMainWalk(list.mItems, pass);
    (void)ReleaseAll();
    RenderDevice::SetZTestFunction(kLessEqual);
    RenderDevice::SetVertexShader(nullptr);
    RenderDevice::UnbindStreams();
    RenderDevice::SetMirrored(false);
}

int DrawPass::ReleaseAll() {
    DrawList& list = GetDrawList();
    for (DrawItem* item : list.mItems) list.mPool.Release(*item);
    list.mPool.OrderFree();
    const int count = int(list.mItems.size());
    list.mItems.clear();
    return count;
}

DrawPass::Statistics DrawPass::GetStatistics() {
    const DrawItemPool& pool = GetDrawList().mPool;
    return {int(pool.mFree.size()), int(pool.mItems.size()), pool.mPeak, pool.mOperations};
}

void DrawPass::BindMeshStreams(const D3DMesh& mesh) {
    using M = D3DMesh;
    RenderDevice::SetIndices(mesh.GetIndexBuffer());
    RenderDevice::SetStreamSource(platform::kAttrPosition, mesh.GetVertexBuffer(M::ePositions));
    RenderDevice::SetStreamSource(platform::kAttrNormal, mesh.GetVertexBuffer(M::eNormals));
    RenderDevice::SetStreamSource(platform::kAttrTexCoord0, mesh.GetVertexBuffer(M::eTexCoords0));
    K3VertexBuffer* second = mesh.GetVertexBuffer(M::eTexCoords1);
    RenderDevice::SetStreamSource(platform::kAttrTexCoord1,
                                  second ? second : mesh.GetVertexBuffer(M::eTexCoords0));
    RenderDevice::SetStreamSource(platform::kAttrTangent, mesh.GetVertexBuffer(M::eTangents));
    RenderDevice::SetStreamSource(platform::kAttrSmoothNormal, mesh.GetVertexBuffer(M::eSmoothNormals));
    RenderDevice::SetStreamSource(platform::kAttrWeights,
                                  mesh.mbDeformable ? mesh.GetVertexBuffer(M::eBlendWeights) : nullptr);
    RenderDevice::SetStreamSource(platform::kAttrBoneBytes,
                                  mesh.mbDeformable ? mesh.GetVertexBuffer(M::eBlendIndices) : nullptr);
}

void DrawPass::DrawTriangleSet(const D3DMesh::TriangleSet& set) {
    if (!set.IsDrawable()) return;
    // The range is the file's hint, which only the statistics count, and may name more than an int holds.
    const int vertices = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{set.mMaxVertIndex} - set.mMinVertIndex + 1, 0, INT32_MAX));
    if (set.mNumPrimitives > 0) {
        RenderDevice::DrawIndexedPrimitive(Primitive::eTriangles, set.mMinVertIndex, vertices,
                                           set.mStartIndex, set.mNumPrimitives);
    }
    const auto& strips = set.mTriStrips;
    for (int k = 0; k + 1 < strips.GetSize(); ++k) {
        RenderDevice::DrawIndexedPrimitive(Primitive::eTriangleStrip, set.mMinVertIndex, vertices, strips[k],
                                           strips[k + 1] - strips[k] - 2);
    }
}

void DrawPass::InstallPassHooks() {
    RenderObjectInterface::SetPassHooks({
        .mBeginPass = BeginDrawPassHook,
        .mSubmit = SubmitSelf,
        .mFlush = FlushDrawList,
        .mDrawDimSelection = [](Agent& agent) { (void)DrawAgentDimSelection(&agent); },
    });
}

}  // namespace kestrune
