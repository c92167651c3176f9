#include "render/render_fixture.h"

#include <algorithm>
#include <limits>

#include "anim/skeleton.h"

namespace kestrune {
namespace {

using Set = D3DMesh::TriangleSet;

class Meshes : public RenderFixture {
protected:
    std::unique_ptr<D3DMesh> ReadMesh(const Bytes& file) {
        auto mesh = std::make_unique<D3DMesh>();
        return ReadStreamFile(RefTo(*mesh), file) ? std::move(mesh) : nullptr;
    }

    static std::pair<Symbol, Symbol> Shaders(const Set& set) {
        return {set.mVertexShaderName, set.mPixelShaderName};
    }
};

// What a file or a script makes by type, such as an element inserted without a value.
TEST_F(Meshes, NewValuesStartFromTheirDefaults) {
    const OwnedObject object = TypeOf<Edge>().New();
    const Edge& edge = *static_cast<const Edge*>(object.get());
    for (const int vertex :
         {edge.vert1ID, edge.vert2ID, edge.connectFace1ID1, edge.connectFace1ID2, edge.connectFace1ID3,
          edge.connectFace2ID1, edge.connectFace2ID2, edge.connectFace2ID3})
        EXPECT_EQ(vertex, -1);
    EXPECT_EQ(edge.faceNorm1, Vector3{});
    EXPECT_EQ(edge.edgeColor, (Color{1, 1, 0, 1}));
    EXPECT_EQ(edge.edgeThikness, 1.0f);

    DCArray<ZTestFunction> depthTests;
    depthTests.AddElement(0, nullptr, nullptr);
    EXPECT_EQ(depthTests[0].mZTestType, 3);
}

TEST_F(Meshes, ACubeReadWithoutBoundsGetsThemAndBecomesDeformable) {
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh(true);
    cube->mbDeformable = false;
    cube->mBoundingBox = {};
    cube->mTriangleSets[0].mBoundingBox = {};
    const std::unique_ptr<D3DMesh> readBack = ReadMesh(WriteStreamFile(RefTo(*cube)));
    ASSERT_TRUE(readBack);
    EXPECT_TRUE(readBack->mbDeformable);
    EXPECT_EQ(readBack->mBoundingBox, (BoundingBox{{-1, -1, -1}, {1, 1, 1}}));
    EXPECT_FLOAT_EQ(readBack->mTriangleSets[0].mBoundingSphere.mRadius, 1.7320508f);
    EXPECT_TRUE(Logged("WARNING!!! Creating Bounding sphere in Non-Tool build"));
    EXPECT_EQ(Shaders(readBack->mTriangleSets[0]), std::pair(Symbol("SimpleDeform"), Symbol("Simple")));
    EXPECT_EQ(readBack->GetDiffuseTextureNames().GetSize(), 1);
    EXPECT_EQ(readBack->GetTextureNames(0)[0], "cube.d3dtx");
    // Writing chooses the shaders too, so a second write is what a reader gets.
    const std::unique_ptr<D3DMesh> fresh = MakeCubeMesh(true);
    (void)WriteBody(RefTo(*fresh));
    EXPECT_EQ(WriteBody(RefTo(*readBack)), WriteBody(RefTo(*fresh)));

    // A set whose names are empty stores them empty, then holds what a reader of it gets.
    Set unnamed;
    const Bytes body = WriteBody(RefTo(unnamed));
    ASSERT_GE(body.size(), 24u);
    EXPECT_TRUE(std::all_of(body.begin(), body.begin() + 24, [](std::uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(Shaders(unnamed), std::pair(Symbol(), Symbol("Simple")));
    // Only a set that says it has a legacy pixel shader stores a second text: "Simple" behind its length.
    Set flagged;
    flagged.mbHasPixelShader_RemoveMe = true;
    EXPECT_EQ(WriteBody(RefTo(flagged)).size(), body.size() + 4 + 6);

    // A copy has buffers of its own.
    const D3DMesh copy(*readBack);
    readBack->ReleaseBuffers();
    EXPECT_EQ(copy.GetVertexCount(), 8);

    // Each set is measured by its own triangles, the mesh by all of them: here the top face and the left.
    std::unique_ptr<D3DMesh> faces = MakeCubeMesh();
    faces->mBoundingBox = {};
    faces->mTriangleSets[0].mStartIndex = 18;
    faces->mTriangleSets[0].mNumPrimitives = 2;
    faces->mTriangleSets.Append(faces->mTriangleSets[0]).mStartIndex = 24;
    const std::unique_ptr<D3DMesh> measured = ReadMesh(WriteStreamFile(RefTo(*faces)));
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->mTriangleSets[0].mBoundingBox, (BoundingBox{{-1, 1, -1}, {1, 1, 1}}));
    EXPECT_EQ(measured->mTriangleSets[1].mBoundingBox, (BoundingBox{{-1, -1, -1}, {-1, 1, 1}}));
    EXPECT_EQ(measured->mBoundingBox, (BoundingBox{{-1, -1, -1}, {1, 1, 1}}));

    // A box with one corner at the origin is the mesh's own, and so are the spheres of its sets.
    for (const BoundingBox& box : {BoundingBox{{0, 0, 0}, {2, 2, 2}}, BoundingBox{{-2, -2, -2}, {0, 0, 0}}}) {
        std::unique_ptr<D3DMesh> placed = MakeCubeMesh();
        placed->mBoundingBox = box;
        placed->mTriangleSets[0].mBoundingSphere = {{0, 0, 0}, 5.0f};
        // A sphere of no size is made from its set's box.
        placed->mTriangleSets.Append(placed->mTriangleSets[0]).mBoundingSphere = {};
        const std::unique_ptr<D3DMesh> kept = ReadMesh(WriteStreamFile(RefTo(*placed)));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->mBoundingBox, box);
        EXPECT_EQ(kept->mTriangleSets[0].mBoundingSphere.mRadius, 5.0f);
        EXPECT_FLOAT_EQ(kept->mTriangleSets[1].mBoundingSphere.mRadius, std::sqrt(3.0f));
    }
}

TEST_F(Meshes, OptionalBlocksAndTheDiffuseList) {
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh();
    cube->CreateVertexAlphaBuffer();
    cube->SetVertexBuffer(D3DMesh::eTangents,
                          std::make_unique<K3VertexBuffer>(*cube->GetVertexBuffer(D3DMesh::eNormals)));
    cube->mTriangleSets.Append(cube->mTriangleSets[0]).mhDiffuseMap = Handle<K3Texture>("CUBE.d3dtx");
    cube->mTriangleSets.Append(cube->mTriangleSets[0]).mhDiffuseMap = {};
    const Bytes withAlpha = WriteBody(RefTo(*cube));
    const std::unique_ptr<D3DMesh> readBack = ReadMesh(WriteStreamFile(RefTo(*cube)));
    ASSERT_TRUE(readBack && readBack->GetVertexBuffer(D3DMesh::eVertexAlpha));
    EXPECT_TRUE(readBack->GetVertexBuffer(D3DMesh::eTangents));
    EXPECT_EQ(readBack->GetTextureNames(0).GetSize(), 2);
    EXPECT_EQ(readBack->mTriangleSets[2].GetDiffuseIndex(), 0);
    EXPECT_EQ(readBack->mTriangleSets[1].GetDiffuseIndex(), readBack->mTriangleSets[0].GetDiffuseIndex());
    EXPECT_FLOAT_EQ(readBack->GetAverageVertexAlpha(), 1.0f);
    EXPECT_EQ(D3DMesh().GetAverageVertexAlpha(), 0.0f) << "A mesh without vertices";
    EXPECT_EQ(D3DMesh().GetVertexAlpha(0), 1.0f) << "A mesh without vertex alpha";

    readBack->AdjustVertexAlpha({-1, -1, -1}, 1.0f, -5.0f);
    EXPECT_EQ(readBack->GetVertexAlpha(0), 0.0f);
    EXPECT_EQ(readBack->GetVertexAlpha(1), 1.0f);
    cube->mbVertexAlphaSupport = false;
    EXPECT_EQ(WriteBody(RefTo(*cube)).size(), withAlpha.size() - 1 - 15 - 32);
    // Smooth normals have a presence flag only when the mesh supports them.
    cube->mbMeshHasSmoothNormalsSupport = true;
    EXPECT_EQ(WriteBody(RefTo(*cube)).size(), withAlpha.size() - 15 - 32);
}

TEST_F(Meshes, ASetOutsideItsBuffersIsKeptButNeverDrawnOrMeasured) {
    struct Damage {
        const char* mName;
        std::function<void(D3DMesh&)> mDamage;
    };
    const Damage cases[] = {
        {"range", [](D3DMesh& mesh) { mesh.mTriangleSets[0].mNumPrimitives = 13; }},
        {"start", [](D3DMesh& mesh) { mesh.mTriangleSets[0].mStartIndex = -3; }},
        {"count", [](D3DMesh& mesh) { mesh.mTriangleSets[0].mNumPrimitives = -1; }},
        {"palette", [](D3DMesh& mesh) { mesh.mTriangleSets[0].mBonePaletteIndex = 4; }},
        {"last palette",
         [](D3DMesh& mesh) { mesh.mTriangleSets[0].mBonePaletteIndex = mesh.mBonePalettes.GetSize(); }},
        {"below palettes", [](D3DMesh& mesh) { mesh.mTriangleSets[0].mBonePaletteIndex = -2; }},
        {"total",
         [](D3DMesh& mesh) {
             Set& set = mesh.mTriangleSets[0];
             set.mGeometryFormat = Set::eListAndStrips;
             set.mNumTotalIndices = 30;
         }},
        {"strips",
         [](D3DMesh& mesh) {
             Set& set = mesh.mTriangleSets[0];
             set.mGeometryFormat = Set::eListAndStrips;
             set.mNumTotalIndices = 36;
             set.mTriStrips = {30, 40};
         }},
        {"unordered strips",
         [](D3DMesh& mesh) {
             Set& set = mesh.mTriangleSets[0];
             set.mGeometryFormat = Set::eListAndStrips;
             set.mNumPrimitives = 6;
             set.mNumTotalIndices = 36;
             set.mTriStrips = {30, 20};
         }},
        {"list strips",
         [](D3DMesh& mesh) {
             mesh.mTriangleSets[0].mTriStrips = {36, 60000};
         }},
        {"vertex",
         [](D3DMesh& mesh) {
             mesh.GetIndexBuffer()->Lock();
             mesh.GetIndexBuffer()->SetIndex(5, 8);
             mesh.GetIndexBuffer()->Unlock();
         }},
    };
    for (const Damage& test : cases) {
        std::unique_ptr<D3DMesh> cube = MakeCubeMesh(true);
        cube->mBoundingBox = {};
        test.mDamage(*cube);
        const Bytes file = WriteStreamFile(RefTo(*cube));
        const std::unique_ptr<D3DMesh> readBack = ReadMesh(file);
        ASSERT_TRUE(readBack) << test.mName;
        const Set& set = readBack->mTriangleSets[0];
        EXPECT_FALSE(set.IsDrawable()) << test.mName;
        EXPECT_FALSE(set.DrawsInPass(0, false));
        EXPECT_FALSE(set.DrawsInPass(1, false)) << test.mName;
        EXPECT_EQ(set.mBoundingBox, BoundingBox()) << test.mName;
        const Matrix4 bones[2];
        readBack->SkinPositions(bones, set);
        EXPECT_TRUE(readBack->GetSkinnedPositions().empty());
        // It is kept as it came.
        EXPECT_EQ(set.mNumPrimitives, cube->mTriangleSets[0].mNumPrimitives);
        EXPECT_EQ(set.mStartIndex, cube->mTriangleSets[0].mStartIndex);
        EXPECT_TRUE(ReadMesh(WriteStreamFile(RefTo(*readBack)))) << test.mName;
    }
}

// The cube's top corners follow the palette's second bone, which this palette lacks; one corner names it in
// its third place too.
TEST_F(Meshes, AVertexThatNamesABonePastItsPaletteFollowsTheFirstBone) {
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh(true);
    K3VertexBuffer& blendIndices = *cube->GetVertexBuffer(D3DMesh::eBlendIndices);
    ASSERT_TRUE(blendIndices.Lock());
    blendIndices.GetVertex(0)[2] = 4;
    blendIndices.Unlock();
    EXPECT_EQ(cube->GetMaxBoneIndex(), 1);
    cube->mBonePalettes[0].RemoveElement(1);
    // What reading and writing check.
    cube->CheckTriangleSets();
    const Set& set = cube->mTriangleSets[0];
    EXPECT_TRUE(set.IsDrawable());
    EXPECT_TRUE(
        Logged("\"skinned_cube.d3dmesh\": 5 bone indices past their palettes now name the first bone"));
    EXPECT_EQ(cube->GetMaxBoneIndex(), 0);

    Matrix4 bones[1];
    bones[0].m[3][1] = 2.0f;
    cube->SkinPositions(bones, set);
    for (const Vector3& position : cube->GetSkinnedPositions()) EXPECT_GE(position.y, 1.0f);

    const std::unique_ptr<D3DMesh> readBack = ReadMesh(WriteStreamFile(RefTo(*cube)));
    ASSERT_TRUE(readBack && readBack->mTriangleSets[0].IsDrawable());
}

TEST_F(Meshes, ASetOfStripsIsMeasuredByItsStrips) {
    std::unique_ptr<D3DMesh> grid = MakeGridMesh(6);
    ASSERT_TRUE(grid->GenerateTriStrips());
    Set& set = grid->mTriangleSets[0];
    ASSERT_FALSE(set.mTriStrips.IsEmpty());
    set.mNumPrimitives = 0;
    set.mTriStrips[0] = static_cast<unsigned short>(set.mStartIndex);
    grid->mBoundingBox = {};
    const std::unique_ptr<D3DMesh> readBack = ReadMesh(WriteStreamFile(RefTo(*grid)));
    ASSERT_TRUE(readBack && readBack->mTriangleSets[0].IsDrawable());
    EXPECT_EQ(readBack->mBoundingBox, (BoundingBox{{0, 0, 0}, {6, 0, 6}}));
}

// What the makers' tools collect of a mesh's textures: the names, those whose alpha counts, the bump heights.
TEST_F(Meshes, TexturesAreCollectedByNameByAlphaAndByBumpHeight) {
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh();
    cube->mTriangleSets[0].mAlphaMode = Set::kBlendAlpha;
    cube->mTriangleSets[0].mhBumpMap = Handle<K3Texture>("Bump.d3dtx");
    cube->mTriangleSets[0].mfBumpHeight = 2.0f;
    Set& opaque = cube->mTriangleSets.Append(cube->mTriangleSets[0]);
    opaque.mAlphaMode = Set::kBlendNormal;
    opaque.mhDiffuseMap = Handle<K3Texture>("Opaque.d3dtx");
    opaque.mhLightMap = Handle<K3Texture>("Light.d3dtx");
    opaque.mfBumpHeight = 3.0f;
    cube->mTriangleSets.Append().mfBumpHeight = 4.0f;

    EXPECT_EQ(cube->CollectTextureNames(),
              (kestrune::Set<String>{"cube.d3dtx", "bump.d3dtx", "opaque.d3dtx", "light.d3dtx"}));
    kestrune::Set<String> alpha;
    cube->CollectAlphaTextureNames(alpha);
    EXPECT_EQ(alpha, (kestrune::Set<String>{"cube.d3dtx", "bump.d3dtx", "light.d3dtx", ""}));
    Map<String, float> heights;
    cube->CollectBumpHeights(heights);
    EXPECT_EQ(heights, (Map<String, float>{{"bump.d3dtx", 3.0f}}));
}

// What a tool's compression codes of a mesh: the positions within the limit, the normals and tangents unless
// they lie close together, the blend indices, vertex alpha and smooth normals always, the texture coordinates
// and extra streams never, and the weights as they were.
TEST_F(Meshes, CompressionFlagsFollowEachBuffersForm) {
    using M = D3DMesh;
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh(true);
    cube->CreateVertexAlphaBuffer();
    const auto copyOf = [&](M::Slot slot) {
        return std::make_unique<K3VertexBuffer>(*cube->GetVertexBuffer(slot));
    };
    for (const M::Slot slot : {M::eTexCoords1, M::eExtraA, M::eExtraB})
        cube->SetVertexBuffer(slot, copyOf(M::eTexCoords0));
    cube->SetVertexBuffer(M::eSmoothNormals, copyOf(M::eNormals));
    cube->SetVertexBuffer(M::eTangents, copyOf(M::eNormals));
    const auto compressed = [&] {
        std::vector<M::Slot> slots;
        for (int slot = 0; slot < M::kSlotCount; ++slot) {
            const K3VertexBuffer* buffer = cube->GetVertexBuffer(M::Slot(slot));
            if (buffer && buffer->IsCompressed()) slots.push_back(M::Slot(slot));
        }
        return slots;
    };
    cube->SetAllBuffersCompressed();
    EXPECT_EQ(compressed(),
              (std::vector{M::ePositions, M::eNormals, M::eBlendIndices, M::eTexCoords0, M::eTexCoords1,
                           M::eExtraA, M::eExtraB, M::eTangents, M::eVertexAlpha, M::eSmoothNormals}));

    // Tangents that are the normals themselves lie too close to them.
    for (int slot = 0; slot < M::kSlotCount; ++slot)
        cube->GetVertexBuffer(M::Slot(slot))->SetCompressed(false);
    cube->GetVertexBuffer(M::eBlendWeights)->SetCompressed(true);
    cube->SetCompressionFlags(0);
    EXPECT_EQ(compressed(), (std::vector{M::ePositions, M::eBlendWeights, M::eBlendIndices, M::eVertexAlpha,
                                         M::eSmoothNormals}));
    K3VertexBuffer& tangents = *cube->GetVertexBuffer(M::eTangents);
    ASSERT_TRUE(tangents.Lock());
    for (int i = 0; i < 8; ++i) tangents.SetVector3(i, {0, 0, 1});
    tangents.Unlock();
    EXPECT_TRUE(cube->CanCompressNormals());
    tangents.Create(7, 12, K3VertexBuffer::eNormals);
    EXPECT_FALSE(cube->CanCompressNormals()) << "Tangents of another count";
    cube->SetVertexBuffer(M::eTangents, nullptr);
    EXPECT_TRUE(cube->CanCompressNormals());
    cube->SetVertexBuffer(M::eNormals, nullptr);
    EXPECT_FALSE(cube->CanCompressNormals());
}

TEST_F(Meshes, UnlockingReleasesTheTexturesThatWereLocked) {
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh();
    cube->mTriangleSets[0].mhEnvMap = Handle<K3Texture>("env.d3dtx");
    cube->mTriangleSets[0].mhAmbientMap = Handle<K3Texture>("ambient.d3dtx");
    const Handle<D3DMesh> mesh = mCache.CacheObject("cube.d3dmesh", std::move(cube));
    const auto locks = [](std::string_view name) {
        return Handle<K3Texture>(name).GetRecord()->GetLockCount();
    };
    {
        const HandleLock<D3DMesh> lock(mesh);
        const HandleLock<D3DMesh> second(mesh);
        EXPECT_EQ(locks("cube.d3dtx"), 1);
        EXPECT_EQ(locks("env.d3dtx"), 1);
        EXPECT_EQ(locks("ambient.d3dtx"), 0);
        mesh.GetObject()->mTriangleSets[0].mhDiffuseMap = Handle<K3Texture>("other.d3dtx");
    }
    EXPECT_EQ(locks("cube.d3dtx"), 0);
    EXPECT_EQ(locks("other.d3dtx"), 0);
}

TEST_F(Meshes, ShadersFollowTheFirstRuleThatMatches) {
    struct Case {
        const char* mVertex;
        const char* mPixel;
        std::function<void(D3DMesh&, Set&)> mSetUp;
    };
    const Handle<K3Texture> present("present.d3dtx");
    const Case cases[] = {
        {"CartoonDeformEnv", "Cartoon",
         [](D3DMesh& m, Set& s) { m.mbDeformable = s.mbToonRendering = s.mToonEnvLighting = true; }},
        {"CartoonDeform", "Cartoon", [](D3DMesh& m, Set& s) { m.mbDeformable = s.mbToonRendering = true; }},
        {"CartoonDeformNoOutline", "CartoonNoOutline",
         [](D3DMesh& m, Set& s) {
             m.mbDeformable = s.mbToonRendering = true;
             s.mToonOutlineSize = 0;
         }},
        {"CartoonEnv", "Cartoon", [](D3DMesh&, Set& s) { s.mbToonRendering = s.mToonEnvLighting = true; }},
        {"Cartoon", "Cartoon", [&](D3DMesh&, Set& s) { s.mhToonLightQuantized = present; }},
        {"CartoonNoOutline", "CartoonNoOutline",
         [](D3DMesh&, Set& s) {
             s.mbToonRendering = true;
             s.mToonOutlineSize = 0;
         }},
        {"EnvDeform", "Env",
         [&](D3DMesh& m, Set& s) {
             m.mbDeformable = true;
             s.mhEnvMap = present;
             s.mfReflectivity = 0.5f;
         }},
        {"BumpDeform", "Bump",
         [&](D3DMesh& m, Set& s) {
             m.mbDeformable = true;
             s.mhBumpMap = present;
         }},
        {"SimpleDeform", "Simple",
         [&](D3DMesh& m, Set& s) {
             m.mbDeformable = m.mbLowQualityRender = true;
             s.mhBumpMap = present;
         }},
        {"SimpleDeform", "Simple",
         [&](D3DMesh& m, Set& s) {
             m.mbDeformable = m.mbLowQualityRender = true;
             s.mhEnvMap = present;
             s.mfReflectivity = 0.5f;
         }},
        {"Lightmap", "Lightmap",
         [&](D3DMesh& m, Set& s) {
             m.mbLowQualityRender = true;
             s.mhLightMap = present;
         }},
        {"Simple", "Simple",
         [&](D3DMesh& m, Set& s) {
             m.mbLowQualityRender = true;
             s.mhBumpMap = present;
         }},
        {"EnvLightmap", "EnvLightmap",
         [&](D3DMesh&, Set& s) {
             s.mhEnvMap = s.mhLightMap = present;
             s.mfReflectivity = 0.02f;
         }},
        {"Env", "Env",
         [&](D3DMesh&, Set& s) {
             s.mhEnvMap = present;
             s.mfReflectivity = 0.02f;
         }},
        {"Lightmap", "Lightmap",
         [&](D3DMesh&, Set& s) {
             s.mhEnvMap = s.mhLightMap = present;
             s.mfReflectivity = 0.01f;
         }},
        {"Simple", "Simple",
         [](D3DMesh&, Set& s) { s.mhToonLightQuantized = Handle<K3Texture>("failed.d3dtx"); }},
        {"BumpLightmap", "BumpLightmap", [&](D3DMesh&, Set& s) { s.mhBumpMap = s.mhLightMap = present; }},
        {"Bump", "Bump", [&](D3DMesh&, Set& s) { s.mhBumpMap = present; }},
        {"BumpDiffuseLightmap", "BumpDiffuseLightmap",
         [&](D3DMesh&, Set& s) {
             s.mhBumpMap = s.mhLightMap = present;
             s.mbBumpEffectsSpecular = false;
         }},
        {"BumpDiffuse", "BumpDiffuse",
         [&](D3DMesh&, Set& s) {
             s.mhBumpMap = present;
             s.mbBumpEffectsSpecular = false;
         }},
    };
    // A texture whose load failed counts as absent; one never tried counts as present.
    EXPECT_FALSE(Handle<K3Texture>("failed.d3dtx").GetObject());
    EXPECT_FALSE(present.WasLoadAttempted());
    for (const Case& test : cases) {
        D3DMesh mesh;
        Set& set = mesh.mTriangleSets.Append();
        test.mSetUp(mesh, set);
        mesh.SelectShaders(set);
        EXPECT_EQ(Shaders(set), std::pair(Symbol(test.mVertex), Symbol(test.mPixel))) << test.mVertex;
    }

    // The new rendering system picks an effect by the features instead, and leaves the names.
    GetRenderCaps().mbUseNewRenderingSystem = GetRenderCaps().mbNewRenderingSupported = true;
    D3DMesh mesh;
    Set& set = mesh.mTriangleSets.Append();
    set.mhBumpMap = set.mhAmbientMap = present;
    mesh.SelectShaders(set);
    EXPECT_EQ(set.GetEffectFeatures(), 0x22);
    EXPECT_TRUE(set.mVertexShaderName.IsEmpty());
    mesh.mbDeformable = true;
    mesh.SelectShaders(set);
    EXPECT_EQ(set.GetEffectFeatures(), 0x23);
    EXPECT_FALSE(present.WasLoadAttempted());
}

TEST_F(Meshes, PassesAndShaderUpdates) {
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh();
    Set& set = cube->mTriangleSets[0];
    EXPECT_EQ(set.mAlphaMode, Set::kBlendAlphaTest);
    EXPECT_TRUE(set.DrawsInPass(1, false));
    EXPECT_FALSE(set.DrawsInPass(0, false));
    EXPECT_FALSE(set.DrawsInPass(2, false));
    set.mAlphaMode = Set::kBlendNormal;
    EXPECT_FALSE(set.DrawsInPass(1, false));
    EXPECT_TRUE(set.DrawsInPass(1, true));
    set.mGlowIntensity = 0.5f;
    EXPECT_TRUE(set.DrawsInPass(2, true));
    EXPECT_TRUE(set.DrawsInPass(5, false));
    EXPECT_TRUE(set.DrawsInPass(4, true));
    EXPECT_FALSE(set.DrawsInPass(5, true));

    cube->UpdateShaders();
    EXPECT_TRUE(Logged("Updating shaders: cube.d3dmesh"));
    mConsole.Clear();
    cube->UpdateShaders();
    EXPECT_TRUE(mConsole.GetLines().empty());
    GetRenderCaps().mbLowQualityRender = true;
    cube->UpdateShaders();
    EXPECT_TRUE(cube->mbLowQualityRender);
}

TEST_F(Meshes, SkinningWeighsTheBoneMatrices) {
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh(true);
    Matrix4 bones[2];
    bones[1].m[3][1] = 2.0f;  // The upper corners rise by 2.
    cube->SkinPositions(bones, cube->mTriangleSets[0]);
    ASSERT_EQ(cube->GetSkinnedPositions().size(), 8u);
    EXPECT_EQ(cube->GetSkinnedPositions()[2], (Vector3{-1, 3, -1}));
    EXPECT_EQ(cube->GetSkinnedPositions()[1], (Vector3{1, -1, -1}));
    for (int vertex = 0; vertex < 8; ++vertex)
        EXPECT_EQ(cube->GetSkinnedPositions()[vertex].y, vertex & 2 ? 3.0f : -1.0f) << vertex;
    EXPECT_EQ(cube->GetMaxBoneIndex(), 1);
    // A set skins the vertices of all its triangles: here those of the top face alone.
    std::unique_ptr<D3DMesh> top = MakeCubeMesh(true);
    top->mTriangleSets[0].mStartIndex = 18;
    top->mTriangleSets[0].mNumPrimitives = 2;
    top->CheckTriangleSets();
    top->SkinPositions(bones, top->mTriangleSets[0]);
    for (const int vertex : {2, 3, 6, 7}) EXPECT_EQ(top->GetSkinnedPositions()[vertex].y, 3.0f) << vertex;
    // A mesh that is not deformable is not skinned.
    std::unique_ptr<D3DMesh> rigid = MakeCubeMesh(true);
    rigid->mbDeformable = false;
    rigid->SkinPositions(bones, rigid->mTriangleSets[0]);
    EXPECT_TRUE(rigid->GetSkinnedPositions().empty());
    // A file's range hint past the buffer's vertices reads the vertices there are, and ends.
    std::unique_ptr<D3DMesh> hinted = MakeCubeMesh(true);
    hinted->mTriangleSets[0].mMaxVertIndex = std::numeric_limits<int>::max();
    EXPECT_EQ(hinted->GetMaxBoneIndex(), 1);
    // Only the vertices of each drawable set's range count; the upper corners name the second bone.
    for (const auto& [first, last, most] : {std::tuple{0, 1, 0}, {4, 5, 0}, {2, 2, 1}}) {
        std::unique_ptr<D3DMesh> ranged = MakeCubeMesh(true);
        ranged->mTriangleSets[0].mMinVertIndex = first;
        ranged->mTriangleSets[0].mMaxVertIndex = last;
        EXPECT_EQ(ranged->GetMaxBoneIndex(), most) << first << " to " << last;
    }
    std::unique_ptr<D3DMesh> undrawable = MakeCubeMesh(true);
    undrawable->mTriangleSets[0].mStartIndex = -3;
    undrawable->CheckTriangleSets();
    EXPECT_EQ(undrawable->GetMaxBoneIndex(), 0);

    Vector3 normal;
    ASSERT_TRUE(cube->ComputeFaceNormal(0, 2, 3, normal));
    EXPECT_NEAR(normal.z, 1.0f, 1e-6f);
}

// A palette's bones are found in the skeleton by name, once for the mesh; a name that it lacks finds none.
TEST_F(Meshes, PaletteBonesAreFoundInTheSkeletonOnce) {
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh(true);
    Skeleton skeleton;
    skeleton.mEntries.Append().mJointName = Symbol("spine");
    skeleton.mEntries.Append().mJointName = Symbol("top");
    cube->ResolveBonePalettes(skeleton);
    EXPECT_EQ(cube->mBonePalettes[0][0].mSkeletonIndex, -1);
    EXPECT_EQ(cube->mBonePalettes[0][1].mSkeletonIndex, 1);
    cube->ResolveBonePalettes(Skeleton());
    EXPECT_EQ(cube->mBonePalettes[0][1].mSkeletonIndex, 1);
}

// What only reads the buffers changes none of them, so the renderer has nothing to upload again for a mesh
// that is skinned, outlined or measured at each frame.
TEST_F(Meshes, ReadingTheBuffersChangesNoneOfThem) {
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh(true);
    cube->CreateVertexAlphaBuffer();
    cube->GetEdges().Append().vert2ID = 2;
    const Matrix4 bones[2];
    const std::uint64_t before = GetLastBufferChange();
    cube->SkinPositions(bones, cube->mTriangleSets[0]);
    (void)cube->GetMaxBoneIndex();
    (void)cube->GetAverageVertexAlpha();
    (void)cube->GetVertexAlpha(3);
    (void)cube->CanCompressNormals();
    cube->FindSilhouetteEdges(Matrix4());
    cube->BuildOutlineSegments();
    EXPECT_EQ(GetLastBufferChange(), before);
}

}  // namespace
}  // namespace kestrune
