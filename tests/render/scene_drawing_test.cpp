#include <array>
#include <limits>
#include <set>
#include <string>
#include <tuple>

#include "anim/animation.h"
#include "anim/keyframed_value.h"
#include "anim/skeleton.h"
#include "core/frame_clock.h"
#include "scene/animation_manager.h"
#include "scene/skeleton_instance.h"
#include "scene_drawing_fixture.h"
#include "support/math_matchers.h"

namespace kestrune {
namespace {

TEST_F(SceneDrawing, AQuadRightOfTheAxisShowsLeftOfTheMiddleWithItsTopRowOnTop) {
    AddMesh("quad", MakeQuadMesh("quad.d3dmesh"), {1, 0, 5});
    Draw();
    const Texel top = ReadPixel(291, 180), bottom = ReadPixel(291, 270), middle = ReadPixel(400, 225);
    EXPECT_GT(top[2], 250) << "red above";
    EXPECT_EQ(top[0], 0);
    EXPECT_GT(bottom[0], 250) << "blue below";
    EXPECT_EQ(bottom[2], 0);
    EXPECT_EQ(middle, (Texel{0, 0, 0, 0}));
}

TEST_F(SceneDrawing, BothRoadsDrawTheSamePicture) {
    Agent* quad = AddMesh("quad", MakeQuadMesh("quad.d3dmesh"), {1, 0, 5});
    // The effect road first, after a screen pass: it sets the camera's view itself.
    UseEffects(true);
    RenderDevice::SetViewMatrix(Matrix4());
    RenderDevice::SetProjectionMatrix(RenderDevice::OrthoOffCenter(0, kWidth, kHeight, 0));
    Draw();
    EXPECT_EQ(DrawPass::GetQueuedCount(), 0u);
    const platform::Image effects = RenderDevice::GetDevice()->ReadBackBuffer();
    UseEffects(false);
    Draw();
    const platform::Image direct = RenderDevice::GetDevice()->ReadBackBuffer();
    EXPECT_EQ(direct.GetLevel(0).mBytes, effects.GetLevel(0).mBytes);
    // The effect road queued the set and drew it through the flush.
    EXPECT_GT(DrawPass::GetStatistics().mCapacity, 0);
    EXPECT_EQ(DrawPass::GetStatistics().mFree, DrawPass::GetStatistics().mCapacity);
    EXPECT_TRUE(IsRed(291, 180));
    (void)quad;
}

TEST_F(SceneDrawing, TheBackIsCulledUnlessDoubleSidedAndAMirroredQuadStillShows) {
    for (const bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "effects" : "direct");
        UseEffects(effects);
        const Handle<D3DMesh> mesh = MakeQuadMesh(effects ? "quad_e.d3dmesh" : "quad_d.d3dmesh");
        Agent* quad = AddMesh(effects ? "quad_e" : "quad_d", mesh, {1, 0, 5});
        quad->GetNode()->SetLocalRotation(Quaternion::FromAxisAngle({0, 1, 0}, 3.14159265f));
        Draw();
        EXPECT_FALSE(IsRed(291, 180)) << "seen from behind";
        mesh.GetObject()->mTriangleSets[0].mbDoubleSided = true;
        Draw();
        EXPECT_TRUE(IsRed(291, 180));
        mesh.GetObject()->mTriangleSets[0].mbDoubleSided = false;
        quad->GetNode()->SetLocalRotation({});
        quad->GetProps()->Set(Symbol("Render Axis Scale"), Vector3{-1, 1, 1});
        PropertySet::ProcessModifiedList();
        Draw();
        EXPECT_TRUE(IsRed(291, 180)) << "mirrored";
        mScene.QueueAgentDestroy(quad);
        mScene.ProcessAgentDestroys();
    }
}

TEST_F(SceneDrawing, ACameraFacingMeshTakesItsTurnFromTheCamera) {
    const float quarter = 1.5707964f;
    Agent* quad = AddMesh("quad", MakeQuadMesh("quad.d3dmesh"), {1, 0, 5});
    quad->GetNode()->SetLocalRotation(Quaternion::FromAxisAngle({0, 1, 0}, quarter));
    quad->GetProps()->Set(Symbol("Render Axis Scale"), Vector3{2, 1, 1});
    // Drawn wherever the camera looks.
    quad->GetProps()->Set(Symbol("Render Cull"), false);
    Node* camera = Agent::FindAgent("cam")->GetNode();
    const auto drawnRows = [&](bool facing, int type, const Quaternion& cameraTurn) {
        quad->GetProps()->Set(Symbol("Camera Facing"), facing);
        quad->GetProps()->Set(Symbol("Camera Facing Type"), CameraFacingTypes{type});
        PropertySet::ProcessModifiedList();
        camera->SetLocalRotation(cameraTurn);
        Draw();
        const Matrix4& world = RenderDevice::GetWorldMatrix();
        std::array<Vector3, 4> rows;
        for (int row = 0; row < 4; ++row) rows[row] = {world.m[row][0], world.m[row][1], world.m[row][2]};
        return rows;
    };
    const Quaternion level, tilted = Quaternion::FromAxisAngle({1, 0, 0}, 0.5235988f),
                            rolled = Quaternion::FromAxisAngle({0, 0, 1}, quarter);
    struct Case {
        const char* mName;
        bool mbFacing;
        int mType;
        Quaternion mCameraTurn;
        Vector3 mX, mY, mZ;
    };
    const Case cases[] = {
        // The node's quarter turn takes +X to -Z, scaled by 2 on that axis.
        {"not facing", false, 0, tilted, {0, 0, -2}, {0, 1, 0}, {1, 0, 0}},
        // A level camera: the half turn about Y, so +Z points back at the camera.
        {"full, level", true, 0, level, {-2, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"full, tilted", true, 0, tilted, {-2, 0, 0}, {0, 0.8660254f, 0.5f}, {0, 0.5f, -0.8660254f}},
        // Upright: the world's up stays, X is the camera's side.
        {"upright, tilted", true, 1, tilted, {-2, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        // The side axis is vertical, so the third row has no length.
        {"upright, rolled", true, 1, rolled, {0, -2, 0}, {0, 1, 0}, {0, 0, 0}},
        // Other types draw as if the mesh did not face the camera.
        {"other type", true, 2, tilted, {0, 0, -2}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        const std::array<Vector3, 4> rows = drawnRows(c.mbFacing, c.mType, c.mCameraTurn);
        EXPECT_THAT(rows[0], IsNear(c.mX));
        EXPECT_THAT(rows[1], IsNear(c.mY));
        EXPECT_THAT(rows[2], IsNear(c.mZ));
        EXPECT_THAT(rows[3], IsNear({1, 0, 5}));
    }
}

TEST_F(SceneDrawing, AHigherLayerCoversALowerOneWithoutDepthTest) {
    for (const bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "effects" : "direct");
        UseEffects(effects);
        // The front quad is red and the one behind blue; layers put the one behind on top.
        Agent* front = AddMesh("front", MakeQuadMesh("front.d3dmesh"), {0, 0, 4});
        Agent* back = AddMesh("back", MakeQuadMesh("back.d3dmesh"), {0, 0, 6});
        back->GetNode()->SetLocalRotation(Quaternion::FromAxisAngle({0, 0, 1}, 3.14159265f));
        for (Agent* agent : {front, back}) agent->GetProps()->Set(Symbol("Render Depth Test"), false);
        front->GetProps()->Set(Symbol("Render Layer"), 1);
        back->GetProps()->Set(Symbol("Render Layer"), 5);
        PropertySet::ProcessModifiedList();
        Draw();
        EXPECT_FALSE(IsRed(400, 200)) << "the upturned quad behind, blue at its top, covers";
        back->GetProps()->Set(Symbol("Render Layer"), 0);
        PropertySet::ProcessModifiedList();
        Draw();
        EXPECT_TRUE(IsRed(400, 200));
        for (Agent* agent : {front, back}) mScene.QueueAgentDestroy(agent);
        mScene.ProcessAgentDestroys();
    }
}

TEST_F(SceneDrawing, ALightOfTheGroupLightsAStandingMeshUntilItIsOffOrElsewhere) {
    for (const bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "effects" : "direct");
        UseEffects(effects);
        const auto [quad, light] = AddLitQuad(effects ? "lit_e.d3dmesh" : "lit_d.d3dmesh");
        // The grey of no texture, lit to 0.8 by a light two units away with a reach of ten.
        const Texel lit = DrawLitQuad();
        EXPECT_NEAR(lit[2], 101, 3);
        EXPECT_LT(lit[1], 10);
        light->GetProps()->Set(Symbol("Light Turned On"), false);
        PropertySet::ProcessModifiedList();
        Draw();
        EXPECT_LT(ReadPixel(400, 225)[2], 10) << "turned off";
        light->GetProps()->Set(Symbol("Light Turned On"), true);
        light->GetProps()->Set(Symbol("Light Groups"), Set<String>{"Default"});
        PropertySet::ProcessModifiedList();
        Draw();
        EXPECT_LT(ReadPixel(400, 225)[2], 10) << "another group";
        for (Agent* agent : {quad, light}) mScene.QueueAgentDestroy(agent);
        mScene.ProcessAgentDestroys();
    }
}

// Two meshes of one frame, each in a group of its own whose one lamp stands at the same place as the other's,
// are each lit in the colour of their own lamp: a white one shows the blue bottom half of the texture, a red
// one none of it.
TEST_F(SceneDrawing, LightsThatDifferOnlyInColourLightEachMeshInItsOwn) {
    UseEffects(true);
    const Handle<D3DMesh> mesh = MakeQuadMesh("lit_pair.d3dmesh");
    mesh.GetObject()->mTriangleSets[0].mbSelfIlluminated = false;
    mesh.GetObject()->UpdateDerivedState(false);
    const std::pair<const char*, Color> groups[] = {{"white", {1, 1, 1, 1}}, {"red", {1, 0, 0, 1}}};
    for (const auto& [group, colour] : groups) {
        const bool white = colour.g > 0;
        Agent* quad = AddMesh(String("quad_") + group, mesh, {white ? 1.5f : -1.5f, 0, 5});
        quad->GetProps()->Set(Symbol("Render Lighting Groups"), Map<String, String>{{"halves.d3dtx", group}});
        Agent* lamp = mScene.CreateAgent(String("lamp_") + group, mhLightClass, {0, 0, 3}, {}, true);
        lamp->GetProps()->Set(Symbol("Light Color"), colour);
        lamp->GetProps()->Set(Symbol("Light Max Distance"), 10.0f);
        lamp->GetProps()->Set(Symbol("Light Groups"), Set<String>{group});
    }
    DrawLitQuad();
    EXPECT_GT(ReadPixel(262, 250)[0], 40) << "white";
    EXPECT_LT(ReadPixel(538, 250)[0], 10) << "red";
}

// A light whose colour or strength is no number gives no light, rather than no number to every light of the
// mesh that it is nearest to: that mesh is lit by the others as before.
TEST_F(SceneDrawing, ALightOfNoNumberLeavesTheOthersLighting) {
    const float lost = std::nanf("");
    for (const bool colourLost : {false, true}) {
        SCOPED_TRACE(colourLost ? "colour" : "intensity");
        UseEffects(true);
        const auto [quad, lamp] = AddLitQuad(colourLost ? "lit_c.d3dmesh" : "lit_i.d3dmesh");
        Agent* odd = mScene.CreateAgent("odd", mhLightClass, {0, 0, 4}, {}, true);
        odd->GetProps()->Set(Symbol("Light Color"), Color{colourLost ? lost : 0.0f, 1, 0, 1});
        odd->GetProps()->Set(Symbol("Light Intensity"), colourLost ? 1.0f : lost);
        odd->GetProps()->Set(Symbol("Light Max Distance"), 10.0f);
        const Texel lit = DrawLitQuad();
        EXPECT_NEAR(lit[2], 101, 3);
        EXPECT_LT(lit[1], 10);
        for (Agent* agent : {quad, lamp, odd}) mScene.QueueAgentDestroy(agent);
        mScene.ProcessAgentDestroys();
    }
}

// Each map of a set adds its share of the light: the grey of no texture, of about half, under a map of
// (96, 64, 32) and the red lamp two units before it, which lights by 0.8, shows about
// - with the map as its light map, which lights by twice its colour in place of the scene's light and of
//   the lamps that are not dynamic on it, the map's own colour, and 101 more of red once the lamp is;
// - with the map as its environment map at a reflectivity of one half, 101 of red and half the map;
// - with the map as its ambient map under an ambient colour of white, half of the map and 101 of red;
// - with the map as its specular map under a specular colour of white and an eccentricity of one, whose
//   highlight faces both the lamp and the eye, 101 of red and the lamp's 0.8 of the map's red, 77.
TEST_F(SceneDrawing, EachMapOfASetAddsItsShareOfTheLight) {
    using Set = D3DMesh::TriangleSet;
    MakeMapTexture();
    struct Case {
        const char* mName;
        Handle<K3Texture> Set::*mMap;
        int mRed, mGreen, mBlue;
    };
    const Case cases[] = {{"light map", &Set::mhLightMap, 96, 64, 32},
                          {"environment map", &Set::mhEnvMap, 101 + 48, 32, 16},
                          {"ambient map", &Set::mhAmbientMap, 101 + 48, 32, 16},
                          {"specular map", &Set::mhSpecularColorMap, 101 + 77, 0, 0}};
    for (const bool effects : {false, true}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(testing::Message() << (effects ? "effects, " : "direct, ") << test.mName);
            UseEffects(effects);
            const auto [quad, lamp] = AddLitQuad(String(effects ? "e_" : "d_") + test.mName);
            const Handle<D3DMesh> mesh = quad->GetProps()->Get<Handle<D3DMesh>>(kMeshKey);
            Set& set = mesh.GetObject()->mTriangleSets[0];
            set.*test.mMap = Handle<K3Texture>("map.d3dtx");
            set.mfReflectivity = 0.5f;
            set.mfEccentricity = 1.0f;
            if (test.mMap == &Set::mhAmbientMap) set.mAmbientColor = {1, 1, 1, 1};
            if (test.mMap == &Set::mhSpecularColorMap) set.mSpecularColor = {1, 1, 1, 1};
            mesh.GetObject()->UpdateDerivedState(false);
            const Texel drawn = DrawLitQuad();
            EXPECT_NEAR(drawn[2], test.mRed, 4);
            EXPECT_NEAR(drawn[1], test.mGreen, 3);
            EXPECT_NEAR(drawn[0], test.mBlue, 3);
            lamp->GetProps()->Set(Symbol("Dynamic on LightMap"), true);
            EXPECT_NEAR(DrawLitQuad()[2], test.mRed + (test.mMap == &Set::mhLightMap ? 101 : 0), 4);
            for (Agent* agent : {quad, lamp}) mScene.QueueAgentDestroy(agent);
            mScene.ProcessAgentDestroys();
        }
    }
}

// The red top of the texture under a light map of (96, 64, 32) and no lamp shows twice the map's red, 192, on
// both roads; with the preferences' "Lightmaps only" the map lights white, (192, 128, 64); with "Base Texture
// only" the texture shows unlit, all red.
TEST_F(SceneDrawing, ATexturedSetIsLitByItsLightMapOrAsTheLightingModesSay) {
    MakeMapTexture();
    const Handle<D3DMesh> mesh = MakeQuadMesh("modes.d3dmesh");
    D3DMesh::TriangleSet& set = mesh.GetObject()->mTriangleSets[0];
    set.mbSelfIlluminated = false;
    set.mhLightMap = Handle<K3Texture>("map.d3dtx");
    mesh.GetObject()->UpdateDerivedState(false);
    Agent* quad = AddMesh("quad", mesh, {0, 0, 5});
    struct Case {
        bool mbLightmapsOnly, mbBaseTextureOnly;
        int mRed, mGreen, mBlue;
    };
    for (const bool effects : {false, true}) {
        for (const Case& test :
             {Case{false, false, 192, 0, 0}, Case{true, false, 192, 128, 64}, Case{false, true, 255, 0, 0}}) {
            SCOPED_TRACE(testing::Message() << (effects ? "effects " : "direct ") << test.mbLightmapsOnly
                                            << test.mbBaseTextureOnly);
            UseEffects(effects);
            RenderDevice::SetLightmapsOnly(test.mbLightmapsOnly);
            RenderDevice::SetBaseTextureOnly(test.mbBaseTextureOnly);
            Draw();
            const Texel top = ReadPixel(400, 180);
            EXPECT_NEAR(top[2], test.mRed, 3);
            EXPECT_NEAR(top[1], test.mGreen, 3);
            EXPECT_NEAR(top[0], test.mBlue, 3);
        }
    }
    RenderDevice::SetLightmapsOnly(false);
    RenderDevice::SetBaseTextureOnly(false);
    mScene.QueueAgentDestroy(quad);
    mScene.ProcessAgentDestroys();
}

// Whatever makes an object transparent, its sets draw in the alpha pass, on both roads.
TEST_F(SceneDrawing, ATransparentObjectDrawsInTheAlphaPass) {
    enum Way { eConstantAlpha, eForceAsAlpha, eBlendedSet };
    for (const bool effects : {false, true}) {
        for (const Way way : {eConstantAlpha, eForceAsAlpha, eBlendedSet}) {
            SCOPED_TRACE(testing::Message() << (effects ? "effects " : "direct ") << int(way));
            UseEffects(effects);
            const Handle<D3DMesh> mesh = MakeQuadMesh("see_through" + std::to_string(int(effects) * 3 + way));
            if (way == eBlendedSet) mesh.GetObject()->mTriangleSets[0].mAlphaMode = RenderDevice::kBlendAlpha;
            Agent* quad = AddMesh("quad", mesh, {1, 0, 5});
            if (way == eConstantAlpha) quad->GetProps()->Set(kRenderConstantAlphaKey, 0.5f);
            if (way == eForceAsAlpha) quad->GetProps()->Set(Symbol("Render Force As Alpha"), true);
            PropertySet::ProcessModifiedList();
            Draw();
            const Texel texel = ReadPixel(291, 180);
            EXPECT_GT(texel[2], way == eConstantAlpha ? 100 : 200);
            EXPECT_LT(texel[0], 10);
            mScene.QueueAgentDestroy(quad);
            mScene.ProcessAgentDestroys();
        }
    }
}

// The draws of one mesh follow each other in the draw pass; each still gets the lights of its own group.
TEST_F(SceneDrawing, ObjectsOfOneMeshDrawnInARowEachGetTheLightsOfTheirGroup) {
    UseEffects(true);
    const Handle<D3DMesh> mesh = MakeQuadMesh("shared.d3dmesh");
    mesh.GetObject()->mTriangleSets[0].mbSelfIlluminated = false;
    mesh.GetObject()->UpdateDerivedState(false);
    Agent* lit = AddMesh("lit", mesh, {-1.5f, 0, 5});
    Agent* unlit = AddMesh("unlit", mesh, {1.5f, 0, 5});
    unlit->GetProps()->Set(kRenderLightingGroupsKey, Map<String, String>{{"halves.d3dtx", "none"}});
    Agent* light = mScene.CreateAgent("lamp", mhLightClass, {-1.5f, 0, 3}, {}, true);
    light->GetProps()->Set(Symbol("Light Max Distance"), 10.0f);
    PropertySet::ProcessModifiedList();
    Periodic::CallAll();
    Draw();
    EXPECT_GT(ReadPixel(563, 180)[2], 60) << "lit";
    EXPECT_LT(ReadPixel(237, 180)[2], 10) << "in a group without lights";
    for (Agent* agent : {lit, unlit, light}) mScene.QueueAgentDestroy(agent);
    mScene.ProcessAgentDestroys();
}

// Two objects of one mesh at their own constant alphas, drawn one after the other in the alpha pass, each
// show the red of the texture's top at their own alpha over the black of the frame.
TEST_F(SceneDrawing, ObjectsOfOneMeshDrawnInARowEachShowTheirOwnAlpha) {
    UseEffects(true);
    const Handle<D3DMesh> mesh = MakeQuadMesh("faded.d3dmesh");
    Agent* strong = AddMesh("strong", mesh, {-1.5f, 0, 5});
    Agent* faint = AddMesh("faint", mesh, {1.5f, 0, 5});
    strong->GetProps()->Set(kRenderConstantAlphaKey, 0.8f);
    faint->GetProps()->Set(kRenderConstantAlphaKey, 0.2f);
    PropertySet::ProcessModifiedList();
    Draw();
    EXPECT_NEAR(ReadPixel(563, 180)[2], 204, 3) << "strong";
    EXPECT_NEAR(ReadPixel(237, 180)[2], 51, 3) << "faint";
    for (Agent* agent : {strong, faint}) mScene.QueueAgentDestroy(agent);
    mScene.ProcessAgentDestroys();
}

// Values named like a texture of the mesh move, scale and hide that texture while their controller plays.
// A second track of one name and kind, as an animation may hold and as the animations of a set played under
// one controller give, mixes in beside the first, and both leave with the controller.
TEST_F(SceneDrawing, AnimatedTextureValuesDriveTheTextureInstance) {
    Agent* quad = AddMesh("quad", MakeQuadMesh("quad.d3dmesh"), {1, 0, 5});
    Animation animation;
    for (const auto& [key, type, value] : {std::tuple{"halves.d3dtx:Move U", "float", "0.25"},
                                           std::tuple{"halves.d3dtx:Scale V", "float", "2"},
                                           std::tuple{"halves.d3dtx:Visible", "bool", "false"},
                                           std::tuple{"other.d3dtx:Move U", "float", "1"}}) {
        String name(key);
        ASSERT_TRUE(animation.AddPropertyKey(name, type, 0.0f, value, 0)) << key;
    }
    auto again = std::make_unique<KeyframedValue<float>>();
    again->mName = Symbol("halves.d3dtx");
    again->SetKind(AnimationValueInterfaceBase::kTextureMoveU);
    again->SetValue(0.0f, 0.25f);
    animation.AddValue(std::move(again));
    animation.mLength = 1.0f;
    const Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetLength(1.0f);
    controller->mContribution = 0.5f;
    controller->Play();
    AnimationManager& manager = quad->GetNode()->GetOrCreateObject<AnimationManager>();
    manager.SetAgent(quad);
    manager.ApplyAnimation(*controller, animation, AnimationManager::kApplyAll);
    manager.Update(AnimationManager::kApplyMesh);

    // Half the contribution moves the floats halfway; visibility needs a half.
    RenderObject_Mesh& mesh = *quad->GetNode()->GetObject<RenderObject_Mesh>();
    const RenderObject_Mesh::TextureInstance& instance = mesh.GetBuiltTextureInstances()[0];
    EXPECT_FLOAT_EQ(instance.mXlateU, 0.125f);
    EXPECT_FLOAT_EQ(instance.mScaleV, 1.5f);
    EXPECT_TRUE(instance.bHide);
    for (const bool effects : {false, true}) {
        UseEffects(effects);
        Draw();
        EXPECT_FALSE(IsRed(291, 180)) << (effects ? "effects" : "direct");
    }

    // When the controller completes its values leave, and the instance keeps what they gave it.
    controller->Complete();
    manager.Update(AnimationManager::kApplyMesh);
    EXPECT_FLOAT_EQ(instance.mXlateU, 0.125f);
    const RenderObject_Mesh::TextureAnimationMixers& mixers = *instance.mpAnimationMixers;
    for (const AnimationMixer<float>& mixer : mixers.mFloats) EXPECT_EQ(mixer.mMixedValues.GetSize(), 0);
    EXPECT_EQ(mixers.mVisible.mMixedValues.GetSize(), 0);
}

// A value named like a texture of the mesh that swaps it does so once its weight is half or more, and only
// for a texture that loads; values for a mesh that does not load are refused with a line.
TEST_F(SceneDrawing, AnAnimatedTextureSwapShowsOnceItsWeightIsHalf) {
    *CacheNew<K3Texture>("green.d3dtx").GetObject() = MakeTexture(4, 4, [](int, int) {
        return Texel{0, 255, 0, 255};
    });
    Agent* quad = AddMesh("quad", MakeQuadMesh("quad.d3dmesh"), {1, 0, 5});
    const auto play = [&](Agent* agent, const char* texture, float contribution) {
        auto animation = std::make_shared<Animation>();
        String name("halves.d3dtx:Override");
        EXPECT_TRUE(animation->AddPropertyKey(name, "String", 0.0f, texture, 0));
        animation->mLength = 1.0f;
        const Ptr<PlaybackController> controller = new PlaybackController;
        controller->SetLength(1.0f);
        controller->mContribution = contribution;
        controller->Play();
        AnimationManager& manager = agent->GetNode()->GetOrCreateObject<AnimationManager>();
        manager.SetAgent(agent);
        manager.ApplyAnimation(*controller, *animation, AnimationManager::kApplyAll);
        manager.Update(AnimationManager::kApplyMesh);
        Draw();
        controller->Complete();
        manager.Update(AnimationManager::kApplyMesh);
        return ReadPixel(291, 180);
    };
    Draw();
    EXPECT_TRUE(IsRed(291, 180));
    EXPECT_EQ(play(quad, "green.d3dtx", 0.4f)[2], 255) << "too light";
    EXPECT_EQ(play(quad, "missing.d3dtx", 1.0f)[2], 255) << "no such texture";
    EXPECT_EQ(play(quad, "green.d3dtx", 0.5f)[1], 255);
    // The instance keeps the swapped texture once the value has gone.
    Draw();
    EXPECT_EQ(ReadPixel(291, 180)[1], 255);
    // A toon set, which is drawn directly, shows the swap too.
    mScene.QueueAgentDestroy(quad);
    mScene.ProcessAgentDestroys();
    const Handle<D3DMesh> toonMesh = MakeQuadMesh("toon_swap.d3dmesh");
    toonMesh.GetObject()->mTriangleSets[0].mbToonRendering = true;
    toonMesh.GetObject()->UpdateDerivedState(false);
    const Texel toon = play(AddMesh("toon", toonMesh, {1, 0, 5}), "green.d3dtx", 1.0f);
    EXPECT_GT(toon[1], 100);
    EXPECT_LT(toon[2], 10);

    Agent* unloaded = AddMesh("unloaded", Handle<D3DMesh>("nowhere.d3dmesh"), {-1, 0, 5});
    (void)play(unloaded, "green.d3dtx", 1.0f);
    EXPECT_TRUE(
        Logged("RenderObject_Mesh::AddAnimatedValue: Attempting to animate mesh \"nowhere.d3dmesh\", "
               "but the mesh could not be loaded.\n"));
}

// A toon set draws the silhouette of its mesh in the edges' colour, also when its texture is hidden.
TEST_F(SceneDrawing, AToonSetDrawsItsSilhouetteEdgesAsLinesOfTheirWidth) {
    // The rows that hold the outline's green, and how many pixels of it there are.
    const auto GreenRows = [](const platform::Image& image, int& pixels) {
        int top = kHeight, bottom = -1;
        pixels = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Texel texel = PixelAt(image, x, y);
                if (texel[1] > 200 && texel[0] < 50 && texel[2] < 50) {
                    ++pixels;
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        }
        return std::pair{top, bottom};
    };
    const Handle<D3DMesh> handle = MakeQuadMesh("toon.d3dmesh");
    D3DMesh& mesh = *handle.GetObject();
    // The top edge, between a face towards the camera and one away from it.
    Edge& edge = mesh.GetEdges().Append();
    edge.vert1ID = 0;
    edge.vert2ID = 1;
    edge.faceNorm1 = {0, 0, -1};
    edge.faceNorm2 = {0, 0, 1};
    edge.edgeColor = {0, 1, 0, 1};
    edge.edgeThikness = 4.0f;
    Agent* quad = AddMesh("toon", handle, {0, 0, 5});
    Draw();
    int pixels = 0;
    (void)GreenRows(RenderDevice::GetDevice()->ReadBackBuffer(), pixels);
    EXPECT_EQ(pixels, 0) << "no set asks for an outline";
    // The first row of the quad, which the outline straddles.
    int edgeRow = 0;
    while (edgeRow < kHeight && ReadPixel(400, edgeRow) == Texel{}) ++edgeRow;

    D3DMesh::TriangleSet& set = mesh.mTriangleSets[0];
    set.mNeedComputeOutline = set.mNeedRenderOutline = true;
    Draw();
    EXPECT_EQ(mesh.GetSilhouetteEdges(), std::vector<int>{0});
    const auto [top, bottom] = GreenRows(RenderDevice::GetDevice()->ReadBackBuffer(), pixels);
    EXPECT_GT(pixels, 100);
    EXPECT_LT(top, edgeRow);
    EXPECT_GT(bottom, edgeRow);
    EXPECT_LT(bottom - top, 20) << "a line, not the quad";
    EXPECT_TRUE(IsRed(400, 200));
    EXPECT_EQ(RenderDevice::GetQueuedLineCount(), 0u);

    // With nothing of the mesh drawn, the device still has the placement of whatever was drawn before.
    quad->GetNode()->GetObject<RenderObject_Mesh>()->GetBuiltTextureInstances()[0].bHide = true;
    RenderDevice::SetWorldTransform({3, 0, 8}, {}, 1.0f);
    Draw();
    const auto [hiddenTop, hiddenBottom] = GreenRows(RenderDevice::GetDevice()->ReadBackBuffer(), pixels);
    EXPECT_FALSE(IsRed(400, 200)) << "hidden";
    EXPECT_GT(pixels, 100);
    EXPECT_EQ(hiddenTop, top);
    EXPECT_EQ(hiddenBottom, bottom);
}

// A texture instance's move, scale and turn reach the coordinates that both roads sample, as an affine map of
// the texture's plane applied to (u, v), scale first; a transform of no finite number is none.
TEST_F(SceneDrawing, TheTextureTransformMovesScalesAndTurnsWhatIsDrawn) {
    Agent* quad = AddMesh("quad", MakeQuadMesh("quad.d3dmesh"), {1, 0, 5});
    RenderObject_Mesh::TextureInstance& instance =
        quad->GetNode()->GetObject<RenderObject_Mesh>()->GetBuiltTextureInstances()[0];
    struct Case {
        const char* mName;
        float mMoveV, mScaleV, mRotate;
        // The colours of the quad's top, bottom, screen left and screen right: 'r' red, 'b' blue.
        const char* mPicture;
    };
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"at rest", 0, 1, 0, "rb??"},
        {"moved half a texture", 0.5f, 1, 0, "br??"},
        {"scaled to its top half", 0, 0.5f, 0, "rr??"},
        {"turned half round", 0, 1, 180, "br??"},
        // v becomes u, which runs from the right of the screen to its left.
        {"turned a quarter", 0, 1, 90, "??br"},
        {"scaled without end", 0, kInfinity, 0, "rb??"},
    };
    const auto colour = [](int x, int y) {
        const Texel texel = ReadPixel(x, y);
        return texel[2] > 200 && texel[0] < 50 ? 'r' : texel[0] > 200 && texel[2] < 50 ? 'b' : '-';
    };
    for (const bool effects : {false, true}) {
        UseEffects(effects);
        for (const Case& test : cases) {
            instance.mXlateV = test.mMoveV;
            instance.mScaleV = test.mScaleV;
            instance.mRotate = test.mRotate;
            Draw();
            std::string picture = {colour(291, 180), colour(291, 270), colour(240, 225), colour(340, 225)};
            for (std::size_t i = 0; i < picture.size(); ++i)
                if (test.mPicture[i] == '?') picture[i] = '?';
            EXPECT_EQ(picture, test.mPicture) << test.mName << (effects ? ", effects" : ", direct");
        }
    }
}

// The agent's map of texture overrides replaces or hides the first instance whose texture it names, in any
// case, and it matches the name that an earlier entry gave; a texture that does not load changes nothing.
TEST_F(SceneDrawing, TextureOverridesReplaceOrHideTheTextureTheyName) {
    *CacheNew<K3Texture>("green.d3dtx").GetObject() = MakeTexture(4, 4, [](int, int) {
        return Texel{0, 255, 0, 255};
    });
    Agent* quad = AddMesh("quad", MakeQuadMesh("quad.d3dmesh"), {1, 0, 5});
    const auto top = [&](const Map<String, String>& overrides) {
        quad->GetProps()->Set(Symbol("Render Texture Overrides"), overrides);
        PropertySet::ProcessModifiedList();
        Draw();
        const Texel texel = ReadPixel(291, 180);
        return texel[2] > 200 ? 'r' : texel[1] > 200 ? 'g' : texel == Texel{0, 0, 0, 0} ? '-' : '?';
    };
    EXPECT_EQ(top({{"other.d3dtx", String()}}), 'r') << "no instance shows it";
    EXPECT_EQ(top({{"halves.d3dtx", "missing.d3dtx"}}), 'r');
    EXPECT_EQ(top({{"HALVES.D3DTX", "green.d3dtx"}}), 'g');
    EXPECT_EQ(top({{"green.d3dtx", String()}}), '-');

    // A mesh that its agent shows from the start takes the map at its first draw.
    Agent* later = mScene.CreateAgent("later", mhMeshClass, {-1, 0, 5}, {}, true);
    later->GetProps()->Set(Symbol("Render Texture Overrides"),
                           Map<String, String>{{"halves.d3dtx", "green.d3dtx"}});
    later->GetProps()->Set(kMeshKey, MakeQuadMesh("other.d3dmesh"));
    PropertySet::ProcessModifiedList();
    Draw();
    EXPECT_GT(ReadPixel(509, 180)[1], 200);
}

// The agent's vertex shader goes to every set of the mesh it shows, and the empty name leaves them.
TEST_F(SceneDrawing, TheAgentsVertexShaderGoesToEverySetOfItsMesh) {
    const Handle<D3DMesh> mesh = MakeQuadMesh("quad.d3dmesh");
    mesh.GetObject()->mTriangleSets.Append(mesh.GetObject()->mTriangleSets[0]);
    Agent* quad = AddMesh("quad", mesh, {1, 0, 5});
    const auto shaders = [&] {
        std::string names;
        for (const D3DMesh::TriangleSet& set : mesh.GetObject()->mTriangleSets)
            names += set.mpVertexShader ? set.mpVertexShader->GetName() + std::string(" ") : "- ";
        return names;
    };
    const std::string before = shaders();
    quad->GetProps()->Set(Symbol("Render Vertex Shader"), String());
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(shaders(), before);
    quad->GetProps()->Set(Symbol("Render Vertex Shader"), String("Cartoon"));
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(shaders(), "Cartoon Cartoon ");
}

// A texture of the mesh that fails to load is reported once, at the first build of the instances.
TEST_F(SceneDrawing, ATextureThatFailsToLoadIsReportedOnce) {
    const Handle<D3DMesh> mesh = MakeQuadMesh("quad.d3dmesh");
    mesh.GetObject()->mTriangleSets[0].mhLightMap = Handle<K3Texture>("nowhere.d3dtx");
    AddMesh("quad", mesh, {1, 0, 5});
    Draw();
    const std::string line = "Mesh: \"quad.d3dmesh\" failed to load light map \"nowhere.d3dtx\".\n";
    const auto count = [&] {
        const std::string text = mConsole.GetText();
        int found = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
        return found;
    };
    EXPECT_EQ(count(), 1);
    mesh.GetObject()->SetDiffuseMap(Handle<K3Texture>("halves.d3dtx"));
    Draw();
    Draw();
    EXPECT_EQ(count(), 1);
}

// A toon set lights its material colour through the ramp of its count of shades, so that a light that falls
// off across it makes bands, no more of them than the count, which the ramp's filter only softens at their
// borders; a set that takes its shades from a texture shows that texture's colour, and a set without toon
// shading shades smoothly.
TEST_F(SceneDrawing, AToonSetShadesInNoMoreBandsThanItsCount) {
    *CacheNew<K3Texture>("ramp.d3dtx").GetObject() = MakeTexture(4, 1, [](int, int) {
        return Texel{0, 255, 0, 255};
    });
    auto [quad, light] = AddLitQuad("toon.d3dmesh");
    light->GetProps()->Set(Symbol("Light Color"), Color{1, 1, 1, 1});
    light->GetNode()->SetLocalPosition({0, 0, 4.5f});
    D3DMesh& mesh = *quad->GetProps()->Get<Handle<D3DMesh>>(kMeshKey).GetObject();
    D3DMesh::TriangleSet& set = mesh.mTriangleSets[0];
    set.mToonMaterialColor = {1, 1, 1, 1};
    set.mhToonLightQuantized = Handle<K3Texture>("ramp.d3dtx");
    struct Row {
        int mBands = 0;    // colours that hold for eight pixels or more in a run
        int mInBands = 0;  // the pixels of those runs
        bool mbGreen = false;
    };
    // The quad's middle row, 201 pixels.
    const auto shades = [&](D3DMesh::TriangleSet::eToonNumShades count, bool toon) {
        set.mToonNumShades = count;
        set.mbToonRendering = toon;
        mesh.UpdateDerivedState(false);
        DrawLitQuad();
        Row row;
        std::set<Texel> bands;
        Texel last{};
        int run = 0;
        for (int x = 300; x <= 501; ++x) {
            const Texel texel = x <= 500 ? ReadPixel(x, 225) : Texel{};
            row.mbGreen = row.mbGreen || (texel[1] > 200 && texel[0] < 50 && texel[2] < 50);
            if (run > 0 && texel == last) {
                ++run;
                continue;
            }
            if (run >= 8) bands.insert(last), row.mInBands += run;
            last = texel;
            run = 1;
        }
        row.mBands = int(bands.size());
        return row;
    };
    using Set = D3DMesh::TriangleSet;
    for (const auto& [count, most] :
         {std::pair{Set::kNumToonShades2, 2}, {Set::kNumToonShades4, 4}, {Set::kNumToonShades7, 7}}) {
        const Row row = shades(count, true);
        EXPECT_GE(row.mBands, 2) << most;
        EXPECT_LE(row.mBands, most);
        EXPECT_GT(row.mInBands, 160) << most;
        EXPECT_FALSE(row.mbGreen);
    }
    const Row textured = shades(Set::kNumToonShadesUseTexture, false);
    EXPECT_EQ(textured.mBands, 1) << "the texture makes the set toon";
    EXPECT_TRUE(textured.mbGreen);
    set.mhToonLightQuantized = Handle<K3Texture>();
    EXPECT_LT(shades(Set::kNumToonShades2, false).mInBands, 100);
}

// A lit set with a bump map of heights draws the same picture on both roads: ridges turn the light, and a
// flat field lights the set as no bump map does, but for the half step by which its normals are stored.
TEST_F(SceneDrawing, ABumpedSetDrawsTheSameOnBothRoads) {
    *CacheNew<K3Texture>("flat.d3dtx").GetObject() = MakeTexture(8, 8, [](int, int) {
        return Texel{128, 128, 128, 255};
    });
    *CacheNew<K3Texture>("ridges.d3dtx").GetObject() = MakeTexture(8, 8, [](int x, int) {
        const auto height = std::uint8_t(x % 4 * 60);
        return Texel{height, height, height, 255};
    });
    auto [quad, light] = AddLitQuad("bumped.d3dmesh");
    light->GetProps()->Set(Symbol("Light Color"), Color{1, 1, 1, 1});
    D3DMesh& mesh = *quad->GetProps()->Get<Handle<D3DMesh>>(kMeshKey).GetObject();
    D3DMesh::TriangleSet& set = mesh.mTriangleSets[0];
    const auto picture = [&](bool effects) {
        UseEffects(effects);
        mesh.UpdateDerivedState(false);
        DrawLitQuad();
        return RenderDevice::GetDevice()->ReadBackBuffer().GetLevel(0).mBytes;
    };
    const auto plain = picture(false);
    set.mhBumpMap = Handle<K3Texture>("flat.d3dtx");
    const auto flat = picture(false);
    EXPECT_EQ(flat, picture(true));
    set.mhBumpMap = Handle<K3Texture>("ridges.d3dtx");
    const auto ridges = picture(false);
    EXPECT_NE(ridges, flat);
    EXPECT_EQ(ridges, picture(true));
    int most = 0;
    for (std::size_t i = 0; i < plain.size(); ++i)
        most = std::max(most, std::abs(int(plain[i]) - int(flat[i])));
    EXPECT_LE(most, 2);
}

// A scene in the letterbox of a window of another shape takes the letterbox's shape, 16:9, so that it shows
// as it would in a window of that shape, moved down by the bar above it.
TEST_F(SceneDrawing, ASceneInTheLetterboxKeepsTheShapeOfTheLetterbox) {
    AddMesh("quad", MakeQuadMesh("quad.d3dmesh"), {1, 0, 5});
    // Left, top, right and bottom of what shows of the quad.
    const auto quadBox = [] {
        const platform::Image picture = RenderDevice::GetDevice()->ReadBackBuffer();
        std::array box{kWidth, picture.GetHeight(), -1, -1};
        for (int y = 0; y < picture.GetHeight(); ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Texel texel = PixelAt(picture, x, y);
                if (texel[0] < 200 && texel[2] < 200) continue;
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
        }
        return box;
    };
    Draw();
    const std::array plain = quadBox();
    UseWindowOfHeight(600);
    RenderDevice::SetLetterbox(true);
    // A camera works out its projection once a frame.
    GetFrameClock().UpdateFrameTimer();
    Draw();
    const std::array boxed = quadBox();
    RenderDevice::SetLetterbox(false);
    UseWindowOfHeight(kHeight);
    for (int side = 0; side < 4; ++side)
        EXPECT_NEAR(boxed[side], plain[side] + (side % 2 ? 75 : 0), 1) << side;
}

// A skinned cube whose top bone an animation lifts draws the same picture on both roads, its top raised.
TEST_F(SceneDrawing, ASkinnedMeshFollowsItsBonesOnBothRoads) {
    (void)MakeQuadMesh("quad.d3dmesh");  // for its texture
    ApplyDefaults(AgentModules::kSkeleton);
    Skeleton& skeleton = *CacheNew<Skeleton>("cube.skl").GetObject();
    for (const char* name : {"root", "top"}) {
        Skeleton::Entry& entry = skeleton.mEntries.Append({});
        entry.mJointName = Symbol(name);
        entry.mParentIndex = skeleton.mEntries.GetSize() - 2;
    }
    Handle<PropertySet> skinned = ClassOf("skinned_class.prop", AgentModules::kSkeleton);
    skinned.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kRenderable));
    skinned.GetObject()->Set(kSkeletonFileSymbol, Handle<Skeleton>("cube.skl"));
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh(true);
    D3DMesh::TriangleSet& set = cube->mTriangleSets[0];
    set.mhDiffuseMap = Handle<K3Texture>("halves.d3dtx");
    set.mbSelfIlluminated = true;
    set.mAlphaMode = RenderDevice::kBlendNormal;
    set.mbDoubleSided = true;
    cube->UpdateDerivedState(false);
    const Handle<D3DMesh> mesh = mCache.CacheObject("skinned_cube.d3dmesh", std::move(cube));
    Agent* agent = mScene.CreateAgent("cube", skinned, {0, 0, 5}, {}, true);
    agent->GetProps()->Set(kMeshKey, mesh);
    PropertySet::ProcessModifiedList();
    SkeletonInstance* instance = agent->GetNode()->GetObject<SkeletonInstance>();
    ASSERT_TRUE(instance);

    // The first row drawn in the middle column.
    const auto topRow = [&] {
        int top = 0;
        while (top < kHeight && ReadPixel(400, top) == Texel{}) ++top;
        return top;
    };
    // The first row that the cube covers in the middle column, and the whole picture, on a road.
    const auto draw = [&](bool effects) {
        UseEffects(effects);
        mesh.GetObject()->UpdateShaders();
        GetFrameClock().UpdateFrameTimer();
        instance->Update();
        Draw();
        return std::pair{topRow(), RenderDevice::GetDevice()->ReadBackBuffer().GetLevel(0).mBytes};
    };
    const auto [restTop, rest] = draw(false);
    EXPECT_EQ(draw(true).second, rest);

    KeyframedValue<Vector3> lift;
    lift.mName = Symbol("top");
    lift.SetValue(0.0f, Vector3{0, 0.5f, 0});
    const Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetLength(1.0f);
    controller->Play();
    ASSERT_TRUE(instance->AddAnimatedValue(*controller, &lift));
    const auto [liftedTop, lifted] = draw(false);
    EXPECT_LT(liftedTop, restTop - 10);
    EXPECT_EQ(draw(true).second, lifted);

    // An agent without a skeleton that shares the cube's shows the cube as that skeleton poses it, at its own
    // place, on both roads; one that shares the skeleton of no agent shows the cube at rest.
    agent->GetNode()->SetLocalPosition({0, 0, -50});
    Agent* shell = AddMesh("shell", mesh, {0, 0, 5});
    const Symbol shareKey("Render Share Skeleton With Agent");
    for (const bool effects : {false, true}) {
        SCOPED_TRACE(effects);
        shell->GetProps()->Set(shareKey, String("cube"));
        PropertySet::ProcessModifiedList();
        EXPECT_EQ(draw(effects).first, liftedTop);
        shell->GetProps()->Set(shareKey, String("nobody"));
        PropertySet::ProcessModifiedList();
        EXPECT_EQ(draw(effects).first, restTop);
    }
    mScene.QueueAgentDestroy(shell);
    mScene.ProcessAgentDestroys();

    // A prop that hangs on the top bone of the hidden cube, whose skeleton nothing else poses, is drawn where
    // the bone is in the frame of the draw: as the bone comes down to rest, so does the prop.
    agent->SetHidden(true);
    Agent* prop = AddMesh("prop", MakeQuadMesh("prop.d3dmesh"), {0, 0, 5});
    prop->GetNode()->AttachTo(instance->FindNodeData(Symbol("top"))->mNode.Get(), true);
    lift.SetValue(1.0f, Vector3{});
    const auto propTop = [&](float time) {
        controller->SetTime(time);
        GetFrameClock().UpdateFrameTimer();
        Draw();
        return topRow();
    };
    const int raised = propTop(0.0f);
    EXPECT_GT(propTop(1.0f), raised + 10);
    controller->Complete();
}

}  // namespace
}  // namespace kestrune
