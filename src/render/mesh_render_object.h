// The render object that shows one mesh for one agent: the renderable module makes one for every agent whose
// set inherits "module_renderable.prop". It follows the agent's render keys, keeps a texture instance per
// texture of the mesh (settings that keys override) and a parameter record per triangle set, and draws each
// set either through the draw pass, with the set's effect, or at once with its vertex and pixel shaders.
//
// Key changes arrive with the modification pass, and building the texture instances runs every callback, so
// a pending "D3D Mesh" can change the mesh in the middle of drawing: drawing takes the mesh again after that.

#pragma once

#include <array>
#include <memory>
#include <vector>

#include "anim/animation_mixer.h"
#include "core/math/color.h"
#include "meta/containers/map.h"
#include "props/key_bindings.h"
#include "render/assets/mesh.h"
#include "render/effects.h"
#include "render/movie_texture.h"
#include "render/render_property_types.h"
#include "scene/camera.h"
#include "scene/render_object.h"

namespace kestrune {

class Agent;
class SkeletonInstance;

class RenderObject_Mesh : public RenderObjectInterface, public ListNode<RenderObject_Mesh, 0> {
public:
    static constexpr int kPaletteSize = 64;

    // The mixers of the animated values that drive a texture instance, by value kind: 17 to 21 its
    // translation, scale and rotation, 22 its texture by name, 23 its visibility.
    struct TextureAnimationMixers {
        static constexpr int kFirstKind = AnimationValueInterfaceBase::kTextureMoveU;
        std::array<AnimationMixer<float>, 5> mFloats;
        AnimationMixer<String> mTexture;
        AnimationMixer<bool> mVisible;

        // The mixed name while its contribution is at least a half, else the current one.
        [[nodiscard]] String MixString(const String& current);
    };

    struct TextureInstance {
        Handle<K3Texture> mhTexture;
        // Made by the first animated value that reaches the instance; copies of the instance share it.
        std::shared_ptr<TextureAnimationMixers> mpAnimationMixers;
        // Set by a movie that plays into the texture.
        MovieTexture* mpMoviePlayer = nullptr;
        String mLightingGroup = "default";
        bool bHide = false;
        bool bDebugLighting = false;
        Vector3 mShaderScale{1, 1, 1};
        float mXlateU = 0.0f;
        float mXlateV = 0.0f;
        float mScaleU = 1.0f;
        float mScaleV = 1.0f;
        // Degrees.
        float mRotate = 0.0f;
    };

    // The bone palette that one triangle set draws with on the effect road, filled at each submission, and
    // the last test of its sphere.
    struct TriangleSetInstance {
        std::vector<Matrix4> mBones;
        Camera::CullMemo mCulling;
    };

    // The renderable module's set-up, and its slot in the module table.
    static void SetupRenderableModule(Agent& agent, const Handle<PropertySet>& module);
    static void InstallModule();

    explicit RenderObject_Mesh(Scene* scene);
    ~RenderObject_Mesh() override;

    void PrepareToRender() override;
    void Render(int pass) override;
    bool RenderDimSelection() override;
    void DoRender(int) override {}
    void SetAgent(Agent* agent) override;
    // The object's record, then also the instances of its textures and sets.
    void Prefetch(int step) const override;

    [[nodiscard]] Handle<D3DMesh> GetD3DMesh() const { return mhD3DMesh; }
    void SetD3DMesh(const Handle<D3DMesh>& mesh);
    // Makes the texture instances of the mesh once, and whenever the mesh is read again. A texture's load may
    // run the loading call, whose script may remove the agent with this object: false when it did, and the
    // object must then not be touched.
    bool BuildTextureInstances();
    [[nodiscard]] bool IsPreparedToDraw();
    // Null for an index out of range; built first.
    [[nodiscard]] TextureInstance* GetTextureInstance(int index);
    // Built first; empty when the object went as they were built.
    [[nodiscard]] DCArray<TextureInstance>& GetBuiltTextureInstances();
    [[nodiscard]] const DCArray<TextureInstance>& GetTextureInstances() const { return mTextureInstances; }
    [[nodiscard]] const std::vector<TriangleSetInstance>& GetTriangleSetInstances() const {
        return mTriangleSetInstances;
    }
    // The axis scale times the global scale.
    [[nodiscard]] Vector3 GetScale() const;
    void SetTextureOverrides(const Map<String, String>& overrides);
    void SetLightingGroups(const Map<String, String>& groups);

    // Texture animation: a value of kinds 17 to 23 named like one of the mesh's textures joins that texture
    // instance's mixers. False for a value without a name, a name that no texture has, or a mesh that cannot
    // be had.
    bool AddAnimatedValue(PlaybackController& controller, AnimationValueInterfaceBase& value);
    // Every entry of the controller, from every mixer of the textures.
    void RemoveController(const PlaybackController& controller);
    // Writes the mixed values into the texture instances.
    void UpdateAnimation();

    // Per-vertex alpha: two buffers, the one written last current.
    void InitAlphaBuffers();
    void SetConstantAlpha(float alpha);
    [[nodiscard]] float GetAverageAlpha();
    void AdjustAlpha(const Vector3& centre, float radius, float amount);
    [[nodiscard]] K3VertexBuffer* GetCurrentAlphaBuffer() const {
        return mpAlphaBuffers[mCurrentAlphaBuffer].get();
    }

    // Queues one set for the draw pass; false when it takes no part in the pass.
    bool SubmitTriangleSet(int pass, D3DMesh& mesh, D3DMesh::TriangleSet& set, TriangleSetInstance& instance,
                           Camera& camera, const Transform& world);

    bool mbDraw = true;
    bool mbCameraFacing = false;
    CameraFacingTypes mCamFacingType;
    bool mbZTest = true;
    bool mbZWrite = true;
    ZTestFunction mZFunc{3};
    bool mbColorWrite = true;
    bool mbShowNormals = false;
    bool mbShowTangents = false;
    bool mbShowBounds = false;
    bool mbCulling = true;
    bool mbForceAsAlpha = false;
    float mObjectScale = 1.0f;
    Vector3 mAxisScale{1, 1, 1};
    String mSharedSkeletonAgentName;
    bool mbShareSkeleton = false;

private:
    friend void Describe(TypeBuilder<RenderObject_Mesh>& type);
    struct DrawContext;

    void SetVertexShaderKey(const String& name);
    void SetShareSkeleton(const String& name);
    void SetRenderLayerKey(int layer);
    // Brings the instance lists to the mesh's counts, keeping what is there.
    void FitInstances(const D3DMesh& mesh);
    // Loads every texture that a draw of the mesh reads; false when the mesh was read again meanwhile, a load
    // let go of a texture loaded before it, or the loading call removed the agent with this object.
    [[nodiscard]] bool LoadTexturesToDraw(const D3DMesh& mesh);
    // The mesh, loaded on demand; null also when the load's loading call removed the agent with this object,
    // which must then not be touched.
    [[nodiscard]] D3DMesh* LoadMesh() const;
    [[nodiscard]] SkeletonInstance* FindSkeleton() const;
    [[nodiscard]] Matrix4 WorldMatrix(const Transform& world, Camera& camera,
                                      const Vector3& shaderScale) const;
    // Whether a set of the mesh can take part in the pass on either road, so that an object whose sets are
    // all opaque does no work in the alpha pass, nor one without glow in the glow passes.
    [[nodiscard]] bool MayDrawInPass(const D3DMesh& mesh, int pass) const;
    void DrawDirect(int pass, D3DMesh& mesh, int index, DrawContext& context);
    void DrawOutline(D3DMesh& mesh, const DrawContext& context);

    Handle<D3DMesh> mhD3DMesh;
    D3DMesh* mpD3DMesh = nullptr;
    // The last test of the mesh's box.
    Camera::CullMemo mCulling;
    int mRenderMeshID = -1;
    std::vector<TriangleSetInstance> mTriangleSetInstances;
    DCArray<TextureInstance> mTextureInstances;
    // The diffuse name of the mesh that each instance was made for.
    DCArray<String> mInstanceNames;
    std::array<std::unique_ptr<K3VertexBuffer>, 2> mpAlphaBuffers;
    int mCurrentAlphaBuffer = 0;
    float mConstantAlpha = -1.0f;
    bool mbPreparedToDraw = false;
    Map<String, String> mTextureOverrides;
    Map<String, String> mLightingGroups;
    KeyBindings<RenderObject_Mesh> mKeys{this};
};

KESTRUNE_REFLECT(class, RenderObject_Mesh);
KESTRUNE_REFLECT(class, RenderObject_Mesh::TextureInstance);
KESTRUNE_REFLECT_OPAQUE(struct, RenderObject_Mesh::TriangleSetInstance);

// The bone matrices of a palette of the mesh from the skeleton's pose, relative to its owner's node, with the
// shader scale applied first; the scale-only matrix for entries without a bone and without a skeleton.
void FillBonePalette(D3DMesh& mesh, int paletteIndex, const Vector3& shaderScale, SkeletonInstance* skeleton,
                     std::vector<Matrix4>& palette);

// The texture transform of a texture instance; the identity when it is not finite.
[[nodiscard]] Matrix4 TextureTransform(const RenderObject_Mesh::TextureInstance& instance);

// The lights of a group of the scene for something at the position; none without the group.
[[nodiscard]] ShaderLights ChooseShaderLights(Scene* scene, const String& group, const Vector3& position);

// Keys of the mesh module: the mesh, the lighting groups that light it and its constant alpha.
inline constexpr Symbol kD3DMeshKey{"D3D Mesh"};
inline constexpr Symbol kRenderLightingGroupsKey{"Render Lighting Groups"};
inline constexpr Symbol kRenderConstantAlphaKey{"Render Constant Alpha"};

}  // namespace kestrune
