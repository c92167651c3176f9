// The draw pass of the new rendering system: render objects queue draw items for a pass, and the flush
// sorts them, draws a depth pre-pass in pass 0, draws each run of one effect and state once per effect pass,
// lets the items without an effect draw their owners, and gives every item back. The items live in a pool
// that grows and is reused, so a steady frame allocates nothing.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/assets/mesh.h"
#include "render/effects.h"
#include "resource/handle.h"

namespace kestrune {

class K3VertexBuffer;
class RenderObjectInterface;

// The render state of a draw item, as one word that sorts by flags, then blend mode, then depth test.
struct DrawState {
    enum Flag : std::uint8_t { kZTest = 0x1, kZWrite = 0x2, kCullCounterClockwise = 0x4, kNoCull = 0x8 };

    [[nodiscard]] static constexpr std::uint32_t Make(int zFunction, int blendMode, int flags) {
        return std::uint32_t(zFunction & 0xFF) | std::uint32_t(blendMode & 0xFF) << 8 |
               std::uint32_t(flags & 0xFF) << 16;
    }
    [[nodiscard]] static constexpr int ZFunction(std::uint32_t word) { return int(word & 0xFF); }
    [[nodiscard]] static constexpr int BlendMode(std::uint32_t word) { return int(word >> 8 & 0xFF); }
    [[nodiscard]] static constexpr int Flags(std::uint32_t word) { return int(word >> 16 & 0xFF); }
};

// Where an item sorts, as plain numbers: its layer; whether it has an effect, then the effect's number and
// its state; the place of its mesh's name among those of the flush, and of its set among the mesh's sets.
struct DrawSortKey {
    int mLayer = 0;
    int mEffect = 0;
    std::uint32_t mState = 0;
    int mMesh = 0;
    int mSet = 0;

    friend auto operator<=>(const DrawSortKey&, const DrawSortKey&) = default;
};

struct DrawItem {
    RenderObjectInterface* mpOwner = nullptr;
    // Null: the owner draws itself.
    K3EffectInstance* mpEffect = nullptr;
    const EffectParameterBundle* mpParameters = nullptr;
    HandleLock<D3DMesh> mhMesh;
    const D3DMesh::TriangleSet* mpTriangleSet = nullptr;
    K3VertexBuffer* mpAlphaBuffer = nullptr;
    std::uint32_t mState = 0;
    // The runs of the loading call when it was queued. The call's script may since have read again or let go
    // of what the item points into, and then the item is not drawn.
    std::uint64_t mLoadingCalls = 0;
    // Its place in the draw list as queued.
    std::uint32_t mQueued = 0;
    // Made by the flush from the above, so that the sort reads the items alone.
    DrawSortKey mKey;
    // Parameters that live as long as the item, for a submitter that keeps none of its own. The pool hands
    // its items out in the order in which it keeps them, so the parameters of a flush's draws lie together
    // rather than each with its object. An item given out keeps what they last held.
    EffectParameterBundle mOwnParameters;
};

class DrawPass {
public:
    struct Statistics {
        int mFree = 0;
        int mCapacity = 0;
        int mPeak = 0;
        std::uint64_t mOperations = 0;
    };

    // A cleared item at the end of the draw list, for the submitter to fill.
    [[nodiscard]] static DrawItem& AllocateDrawItem();
    [[nodiscard]] static std::size_t GetQueuedCount();
    // Draws and releases what is queued; nothing, and no state touched, when nothing is.
    static void FlushDrawList(int pass);
    // Gives every queued item back without drawing; the count given back.
    static int ReleaseAll();
    [[nodiscard]] static Statistics GetStatistics();

    // Layers first; within a layer the items with an effect, by effect and state, then by what they bind:
    // the mesh (by name) and the set of the mesh; then those without an effect. A strict weak order; the
    // flush keeps items that bind the same in the order in which they came.
    [[nodiscard]] static bool DrawItemLess(const DrawItem& a, const DrawItem& b);
    // Sorts as the flush does: by that order, and items that sort alike by their places in the list as
    // queued. Each item's key is made once, so that the sort reads the items alone.
    static void SortItems(std::span<DrawItem*> items);

    // The mesh's buffers on the streams; a stream that it lacks reads its constant.
    static void BindMeshStreams(const D3DMesh& mesh);
    // The set's list, then its strips.
    static void DrawTriangleSet(const D3DMesh::TriangleSet& set);

    // Fills the scene's pass hooks.
    static void InstallPassHooks();
};

}  // namespace kestrune
