#include <filesystem>

#include "api/script_groups.h"
#include "render/assets/mesh.h"
#include "render/assets/texture.h"
#include "render/render_property_types.h"
#include "support/full_disk.h"
#include "support/png_writer.h"
#include "support/render_assets.h"
#include "support/script_fixture.h"
#include "support/stream_files.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// A cube of two triangle sets in the cache: the first shows "cube.d3dtx", the second "other.d3dtx".
class RenderAssetFunctions : public ScriptFixture {
protected:
    RenderAssetFunctions() : ScriptFixture(GetScriptFunctionGroups()) {
        RegisterRenderTypes();
        for (const char* name : {"cube.d3dtx", "other.d3dtx"}) {
            mTextures.push_back(CacheNew<K3Texture>(name));
            *mTextures.back().GetObject() = MakeTexture(4, 4, [](int, int) { return Texel{0, 0, 255, 255}; });
        }
        std::unique_ptr<D3DMesh> mesh = MakeCubeMesh();
        D3DMesh::TriangleSet second = mesh->mTriangleSets[0];
        second.mhDiffuseMap = Handle<K3Texture>("other.d3dtx");
        mesh->mTriangleSets.Append(second);
        mhMesh = mCache.CacheObject("cube.d3dmesh", std::move(mesh));
    }

    D3DMesh& Mesh() { return *mhMesh.GetObject(); }

    Handle<D3DMesh> mhMesh;
    std::vector<Handle<K3Texture>> mTextures;
};

TEST_F(RenderAssetFunctions, MeshFunctionsReadAndChangeTheLoadedMesh) {
    EXPECT_THAT(Run("MeshGetVertCount('cube')"), ElementsAre("8"));
    EXPECT_THAT(Run("MeshGetVertCount('nothing')"), ElementsAre("0"));
    EXPECT_THAT(Run("MeshGetAlphaMode('cube', 1)"),
                ElementsAre(std::to_string(Mesh().mTriangleSets[1].mAlphaMode)));
    EXPECT_THAT(Run("MeshGetAlphaMode('cube', 2)"), ElementsAre("nil"));
    EXPECT_THAT(Run("MeshGetAlphaMode('cube', -1)"), ElementsAre("nil"));

    Run("MeshSetAlphaMode('cube', 5)");
    EXPECT_THAT(Run("MeshGetAlphaMode('cube', 0), MeshGetAlphaMode('cube', 1)"), ElementsAre("5", "5"));
    // The mode counts only as the second of exactly two arguments.
    for (const char* command : {"MeshSetAlphaMode('cube')", "MeshSetAlphaMode('cube', 5, 6)"}) {
        Run("MeshSetAlphaMode('cube', 5)");
        Run(command);
        EXPECT_EQ(Mesh().mTriangleSets[1].mAlphaMode, 0) << command;
    }

    // The getter looks at the first set alone.
    EXPECT_THAT(Run("ResourceGetName(MeshGetDiffuseTexture('cube'))"), ElementsAre("cube.d3dtx"));
    Run("MeshSetDiffuseTexture('cube', 'nothing')");
    EXPECT_EQ(Mesh().mTriangleSets[1].mhDiffuseMap.GetObjectName(), "other.d3dtx") << "it does not load";
    Run("MeshSetDiffuseTexture('cube', 'other')");
    EXPECT_EQ(Mesh().mTriangleSets[0].mhDiffuseMap.GetObjectName(), "other.d3dtx");
    Mesh().mTriangleSets[0].mhDiffuseMap = Handle<K3Texture>("gone.d3dtx");
    EXPECT_THAT(Run("MeshGetDiffuseTexture('cube')"), ElementsAre("nil"));
}

TEST_F(RenderAssetFunctions, TextureFlagsAndFixedPhotoAnswers) {
    EXPECT_THAT(Run("TextureGetMipMapping('cube')"), ElementsAre("false"));
    Run("TextureSetMipMapping('cube', true) TextureSetFiltering('cube', false)");
    EXPECT_TRUE(mTextures[0].GetObject()->mbIsMipMapped);
    EXPECT_FALSE(mTextures[0].GetObject()->mbIsFiltered);
    EXPECT_THAT(Run("TextureGetMipMapping('nothing')"), ElementsAre("nil"));
    EXPECT_THAT(Run("Photo_IsSlotUsed(1), Photo_IsPhotoReady(1), Photo_GetPhotoTexture(1)"),
                ElementsAre("false", "false", "nil"));
    EXPECT_THAT(Run("select('#', Photo_CapturePhoto(1, 2)) + select('#', Photo_SavePhotos(3)) + "
                    "select('#', Photo_LoadPhotos(4))"),
                ElementsAre("0"));
}

TEST_F(RenderAssetFunctions, AConvertedImageIsWrittenToTheTexturesFolderAndAnExportAsDds) {
    // A green picture without alpha, which DXT1 keeps exactly.
    PngSource png{.mWidth = 4, .mHeight = 4, .mColourType = 2};
    for (int texel = 0; texel < 16; ++texel) png.mSamples.insert(png.mSamples.end(), {0, 255, 0});
    mGame.Write("Art/picture.png", png.Encode());
    Run("TextureConvert([[" + mGame.PathOf("Art\\picture.png") + "]])");
    ASSERT_TRUE(mGame.Has("Textures/picture.d3dtx")) << mConsole.GetText();
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Created \"" + mGame.PathOf("Textures\\picture.d3dtx") + "\""));
    K3Texture converted;
    ASSERT_TRUE(ReadStreamFile(RefTo(converted), mGame.Read("Textures/picture.d3dtx")));
    EXPECT_EQ(converted.mD3DFormat, int(platform::PixelFormat::eDXT1));
    EXPECT_EQ(converted.GetLevelCount(), 3u);
    EXPECT_EQ(TexelAt(converted, 1, 0), (Texel{0, 255, 0, 255}));

    // The destination's name, also in the textures folder, and only a file that is written whole is
    // reported.
    Run("TextureConvert([[" + mGame.PathOf("Art\\picture.png") + "]], 'other')");
    EXPECT_TRUE(mGame.Has("Textures/other.d3dtx"));
    mConsole.Clear();
    (FullDisk(16), Run("TextureConvert([[" + mGame.PathOf("Art\\picture.png") + "]], 'full')"));
    EXPECT_THAT(mConsole.GetText(), testing::Not(HasSubstr("Created")));
    EXPECT_FALSE(mGame.Has("Textures/full.d3dtx"));

    // A source that does not load writes nothing, even over a good file.
    mConsole.Clear();
    Run("TextureConvert([[" + mGame.PathOf("Art\\missing.png") + "]], 'picture')");
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Failed to load texture"));
    EXPECT_THAT(mConsole.GetText(), testing::Not(HasSubstr("Created")));
    EXPECT_TRUE(ReadStreamFile(RefTo(converted), mGame.Read("Textures/picture.d3dtx")));

    mTextures[0].GetObject()->mName = "cube.d3dtx";
    // The texture's own name, in the working folder.
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(mGame.GetHostPath());
    Run("TextureExport('cube')");
    const bool exported = mGame.Has("cube.dds");
    // An export that cannot be written is named on the console, and the file keeps what it held.
    mConsole.Clear();
    mTextures[0].GetObject()->Resize(8, 8);
    (FullDisk(200), Run("TextureExport('cube')"));
    std::filesystem::current_path(working);
    ASSERT_TRUE(exported);
    EXPECT_EQ(mGame.Read("cube.dds").size(), 128u + 4 * 4 * 4) << "a header and the 4 x 4 texels";
    EXPECT_THAT(mConsole.GetText(), HasSubstr("The texture \"cube.dds\" cannot be written.\n"));
}

}  // namespace
}  // namespace kestrune
