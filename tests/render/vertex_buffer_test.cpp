#include "render/render_fixture.h"

#include <climits>
#include <limits>

#include "render/assets/position_octree.h"

namespace kestrune {
namespace {

class VertexBuffers : public RenderFixture {
protected:
    static K3VertexBuffer Positions(int count, bool compressed) {
        K3VertexBuffer buffer;
        buffer.Create(count, 12, K3VertexBuffer::ePositions);
        buffer.SetCompressed(compressed);
        buffer.Lock();
        for (int i = 0; i < count; ++i)
            buffer.SetVector3(i, {std::sin(i * 0.1f) * 3, float(i % 37) * 0.25f, float(i) * 0.01f});
        buffer.Unlock();
        return buffer;
    }

    static std::vector<float> Floats(K3VertexBuffer& buffer) {
        std::vector<float> floats;
        buffer.Lock();
        for (int i = 0; i < buffer.mNumVerts; ++i) {
            for (int c = 0; c < buffer.mVertSize / 4; ++c) floats.push_back(buffer.GetFloat(i, c));
        }
        buffer.Unlock();
        return floats;
    }
};

// Members, then the data: a bool is a character and numbers have no blocks.
TEST_F(VertexBuffers, AreStoredAsTheirMembersAndTheirData) {
    K3VertexBuffer buffer;
    buffer.Create(2, 4, K3VertexBuffer::eVertexAlpha);
    buffer.Lock();
    buffer.SetFloat(0, 0, 0.5f);
    buffer.SetFloat(1, 0, 1.0f);
    // Nothing lies past a vertex, or past the last.
    EXPECT_EQ(buffer.GetFloat(0, 1), 0.0f);
    EXPECT_TRUE(buffer.GetVertex(2).empty());
    EXPECT_EQ(
        WriteBody(RefTo(buffer)),
        ByteWriter().Bool(false).I32(2).I32(4).I32(6).Bool(false).Bool(false).F32(0.5f).F32(1.0f).Get());
    buffer.Unlock();

    K3IndexBuffer indices;
    indices.Create(2, K3IndexBuffer::kFormat16);
    indices.Lock();
    indices.SetIndex(1, 700);
    const ByteWriter narrowBody = ByteWriter().Bool(false).I32(101).I32(2).I32(2).U16(0).U16(700);
    EXPECT_EQ(WriteBody(RefTo(indices)), narrowBody.Get());
    // Two bytes an index are all that a 16-bit buffer needs, even at the end of its stream.
    K3IndexBuffer narrow;
    ASSERT_TRUE(ReadBody(narrow, narrowBody));
    narrow.Lock();
    EXPECT_EQ(narrow.GetIndex(1), 700);

    K3IndexBuffer wide;
    ASSERT_TRUE(ReadBody(wide, ByteWriter().Bool(true).I32(102).I32(300).I32(2).Raw(Bytes(1200, 1))));
    EXPECT_FALSE(wide.mbLocked);
    EXPECT_EQ(wide.mIndexByteSize, 4);
    wide.Lock();
    EXPECT_EQ(wide.GetIndex(299), 0x01010101);
    EXPECT_EQ(wide.GetIndex(300), 0);

    K3VertexBuffer empty;
    ASSERT_TRUE(ReadBody(empty, ByteWriter().Bool(false).I32(0).I32(12).I32(1).Bool(true).Bool(false)));
    EXPECT_FALSE(empty.HasData());

    // An empty index buffer is read, and written back with the sizes that it was stored with.
    const ByteWriter noIndices = ByteWriter().Bool(false).I32(101).I32(0).I32(4);
    K3IndexBuffer none;
    ASSERT_TRUE(ReadBody(none, noIndices));
    EXPECT_EQ(WriteBody(RefTo(none)), noIndices.Get());
}

TEST_F(VertexBuffers, PositionsUseThePaletteOnlyWhenItIsSmaller) {
    EXPECT_EQ(Positions(769, true).GetStoredSize(), 9220);
    EXPECT_EQ(Positions(768, true).GetStoredSize(), 9216);

    // At the same size the raw form is kept, so that writing moves no position.
    K3VertexBuffer raw = Positions(768, true), readBack;
    ASSERT_TRUE(ReadStreamFile(RefTo(readBack), WriteStreamFile(RefTo(raw))));
    EXPECT_EQ(Floats(readBack), Floats(raw));
    K3VertexBuffer unwritten = Positions(768, true);
    EXPECT_EQ(Floats(raw), Floats(unwritten));

    // Writing moves the positions to what a reader will decode.
    K3VertexBuffer compressed = Positions(2000, true);
    const std::vector<float> before = Floats(compressed);
    const Bytes file = WriteStreamFile(RefTo(compressed));
    ASSERT_TRUE(ReadStreamFile(RefTo(readBack), file));
    EXPECT_EQ(Floats(readBack), Floats(compressed));
    const std::vector<float> after = Floats(compressed);
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(after[i], before[i], 0.05f);
    EXPECT_TRUE(Logged("Complete: Maxmimum vertex displacement = "));
}

TEST_F(VertexBuffers, CompressionTestsAndTheOctree) {
    K3VertexBuffer coincident;
    coincident.Create(1000, 12, K3VertexBuffer::ePositions);  // All at the origin.
    EXPECT_TRUE(coincident.CanCompressPositions(1, "zero"));
    EXPECT_TRUE(Logged("displacement = 0mm"));
    EXPECT_FALSE(coincident.CanCompressPositions(-1, "forced"));
    EXPECT_TRUE(Logged("Can't compress vertex buffer for mesh:forced forced as UNCOMPRESSED"));
    mConsole.Clear();
    EXPECT_TRUE(coincident.CanCompressPositions(0, "any"));
    EXPECT_TRUE(mConsole.GetLines().empty());
    EXPECT_FALSE(Positions(5000, false).CanCompressPositions(1, "wide"));
    EXPECT_TRUE(Logged("maxmimum vertex displacement > than max error 1mm"));

    // A point alone in its octant is coded in the octant's box, which stays large for a point far from the
    // rest: here it moves by 10 mm though no node is collapsed.
    K3VertexBuffer lone;
    lone.Create(3, 12, K3VertexBuffer::ePositions);
    lone.Lock();
    lone.SetVector3(1, {10, 10, 10});
    lone.SetVector3(2, {3.3f, 3.3f, 3.3f});
    lone.Unlock();
    EXPECT_FALSE(lone.CanCompressPositions(9, "lone"));
    EXPECT_TRUE(Logged("displacement = 10."));
    EXPECT_TRUE(lone.CanCompressPositions(10, "lone"));

    // Points that no halving separates, and points that are not finite, end the descent.
    K3VertexBuffer odd;
    odd.Create(900, 12, K3VertexBuffer::ePositions);
    odd.Lock();
    for (int i = 0; i < 900; ++i) {
        odd.SetVector3(i, {i % 3 == 0 ? std::nanf("") : 1.0f + float(i % 2) * 1e-7f, float(i / 300), 1e30f});
    }
    odd.Unlock();
    odd.SetCompressed(true);
    K3VertexBuffer readBack;
    EXPECT_TRUE(ReadStreamFile(RefTo(readBack), WriteStreamFile(RefTo(odd))));

    // Points so far apart that every box codes them with an error above 1e10 still come down to the
    // palette's leaves, and an error past what an int holds in millimetres is too large for any limit.
    K3VertexBuffer far;
    far.Create(1000, 12, K3VertexBuffer::ePositions);
    far.Lock();
    for (int i = 0; i < 1000; ++i) far.SetVector3(i, {float(i) * 1e13f, 0, 0});
    std::vector<Vector3> positions(1000);
    for (int i = 0; i < 1000; ++i) positions[i] = far.GetVector3(i);
    far.Unlock();
    PositionOctree tree(positions);
    EXPECT_EQ(tree.Reduce(256), INT_MAX);
    EXPECT_LE(tree.GetLeaves().size(), 256u);
    EXPECT_FALSE(far.CanCompressPositions(1000000, "far"));
    far.SetCompressed(true);
    EXPECT_TRUE(ReadStreamFile(RefTo(readBack), WriteStreamFile(RefTo(far))));
}

TEST_F(VertexBuffers, CompressedNormalsTexCoordsAndWeights) {
    EXPECT_EQ(K3VertexBuffer::EncodeNormal16({0, 0, -1}), 0x5FBF);
    EXPECT_NEAR(K3VertexBuffer::DecodeNormal16(0x5FBF).z, -1.0f, 1e-3f);
    EXPECT_EQ(K3VertexBuffer::EncodeTexCoord16(1.0f), 0x0800);
    EXPECT_EQ(K3VertexBuffer::EncodeTexCoord16(-0.5f), 0xFC00);
    EXPECT_EQ(K3VertexBuffer::EncodeTexCoord16(1e-4f), 0);
    EXPECT_EQ(K3VertexBuffer::EncodeTexCoord16(40.0f), 0x7FFF);
    EXPECT_EQ(K3VertexBuffer::EncodeTexCoord16(-40.0f), 0x8001);
    EXPECT_EQ(K3VertexBuffer::EncodeTexCoord16(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(K3VertexBuffer::DecodeWeights16(K3VertexBuffer::EncodeWeights16(0, 0, 0))[0], 1.0f);
    // A normal is coded by its direction, and a weight below 0 counts as 0.
    EXPECT_EQ(K3VertexBuffer::EncodeNormal16({1.2f, 0, 1.6f}),
              K3VertexBuffer::EncodeNormal16({0.6f, 0, 0.8f}));
    EXPECT_EQ(K3VertexBuffer::EncodeWeights16(-1, 1, 1), K3VertexBuffer::EncodeWeights16(0, 1, 1));

    struct Case {
        int mType, mVertSize;
        std::vector<float> mValues;
        float mTolerance;
        int mStoredSize;
    };
    const Case cases[] = {
        {K3VertexBuffer::eTexCoords, 8, {1.0f, -0.5f, 0.25f, 3.75f}, 0.0f, 8},
        {K3VertexBuffer::eNormals, 12, {0, 0, -1, 0.6f, 0, 0.8f}, 0.02f, 4},
        {K3VertexBuffer::eWeights, 12, {0.5f, 0.25f, 0.25f, 1, 0, 0}, 0.005f, 4},
        // Only three weights have a code: these are stored raw.
        {K3VertexBuffer::eWeights, 8, {0.5f, 0.5f, 0.7f, 0.3f}, 0.0f, 16},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mType * 100 + test.mVertSize);
        K3VertexBuffer buffer, readBack;
        const int components = test.mVertSize / 4;
        buffer.Create(static_cast<int>(test.mValues.size()) / components, test.mVertSize, test.mType);
        buffer.SetCompressed(true);
        buffer.Lock();
        for (std::size_t i = 0; i < test.mValues.size(); ++i)
            buffer.SetFloat(int(i) / components, int(i) % components, test.mValues[i]);
        buffer.Unlock();
        const Bytes body = WriteBody(RefTo(buffer));
        EXPECT_EQ(body.size(), 15u + test.mStoredSize);
        ASSERT_TRUE(ReadStreamFile(RefTo(readBack), WriteStreamFile(RefTo(buffer))));
        const std::vector<float> back = Floats(readBack);
        for (std::size_t i = 0; i < back.size(); ++i)
            EXPECT_NEAR(back[i], test.mValues[i], test.mTolerance) << i;
    }
}

// Coding the decoded values again moves them by a step each time, so a buffer keeps the codes that it read
// until its data change.
TEST_F(VertexBuffers, CompressedDataAreWrittenAsTheyWereReadUntilTheyChange) {
    ByteWriter palette;
    palette.F32(-1).F32(-2).F32(-3).F32(4).F32(5).F32(6).Raw(Bytes(255 * 24, 0));
    for (std::uint32_t i = 0; i < 800; ++i) palette.U32(i * 0x4F1BBCDu % 0x1000000u);
    ByteWriter normals, texCoords;
    for (std::uint16_t code : {0x0000, 0x1234, 0x2C51, 0x3FFF, 0x4A0B, 0x5FBF, 0x8000, 0x7FFF})
        normals.U16(code);
    texCoords.U16(0x8000).U16(0x7FFF).U16(0x0801).U16(0xFC00);

    struct Case {
        int mType, mVertSize, mCount;
        ByteWriter mStored;
        // What the second vertex becomes.
        std::vector<float> mChange;
    };
    const Case cases[] = {{K3VertexBuffer::ePositions, 12, 800, palette, {0.5f, 0.5f, 0.5f}},
                          {K3VertexBuffer::eNormals, 12, 8, normals, {0, 1, 0}},
                          {K3VertexBuffer::eTexCoords, 8, 2, texCoords, {0.25f, 0.75f}}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mType);
        const bool uv = test.mType == K3VertexBuffer::eTexCoords;
        const Bytes body = ByteWriter()
                               .Bool(false)
                               .I32(test.mCount)
                               .I32(test.mVertSize)
                               .I32(test.mType)
                               .Bool(!uv)
                               .Bool(uv)
                               .Raw(test.mStored.Get())
                               .Get();
        K3VertexBuffer buffer;
        ASSERT_TRUE(ReadBody(buffer, ByteWriter().Raw(body)));
        EXPECT_EQ(WriteBody(RefTo(buffer)), body);
        // Measuring the palette only reads the data.
        (void)buffer.CanCompressPositions(1000000, "measured");
        EXPECT_EQ(WriteBody(RefTo(buffer)), body);

        buffer.Lock();
        for (std::size_t c = 0; c < test.mChange.size(); ++c) buffer.SetFloat(1, int(c), test.mChange[c]);
        buffer.Unlock();
        K3VertexBuffer changed;
        ASSERT_TRUE(ReadStreamFile(RefTo(changed), WriteStreamFile(RefTo(buffer))));
        const std::vector<float> after = Floats(changed);
        for (std::size_t c = 0; c < test.mChange.size(); ++c)
            EXPECT_NEAR(after[test.mChange.size() + c], test.mChange[c], 0.02f) << c;
    }
}

TEST_F(VertexBuffers, DamagedCountsFailTheRead) {
    const ByteWriter cases[] = {
        ByteWriter().Bool(false).I32(-5).I32(12).I32(1).Bool(false).Bool(false),
        ByteWriter().Bool(false).I32(0).I32(-12).I32(1).Bool(false).Bool(false),
        ByteWriter().Bool(false).I32(0x10000000).I32(0x100).I32(1).Bool(false).Bool(false),
        ByteWriter().Bool(false).I32(4).I32(12).I32(1).Bool(false).Bool(false).Raw(Bytes(47, 0)),
        ByteWriter().Bool(false).I32(100).I32(100000).I32(2).Bool(true).Bool(false).Raw(Bytes(200, 0)),
    };
    for (const ByteWriter& body : cases) {
        K3VertexBuffer buffer;
        EXPECT_FALSE(ReadBody(buffer, body));
    }
    K3IndexBuffer indices;
    EXPECT_FALSE(ReadBody(indices, ByteWriter().Bool(false).I32(101).I32(-1).I32(2)));
    EXPECT_FALSE(ReadBody(indices, ByteWriter().Bool(false).I32(101).I32(4).I32(2).U32(0)));
}

}  // namespace
}  // namespace kestrune
