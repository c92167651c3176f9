// The mesh resource: vertex streams and one index buffer, cut by triangle sets into pieces drawn with one
// material each, with the bone palettes of a skinned mesh. Meshes are ".d3dmesh" files.
//
// A triangle set whose ranges reach outside the buffers is kept, so that the mesh is stored as it came, but
// it is never drawn, skinned or measured.

#pragma once

#include <array>
#include <memory>

#include "core/math/bounds.h"
#include "core/math/matrix.h"
#include "core/ptr.h"
#include "core/symbol.h"
#include "meta/containers/array.h"
#include "meta/containers/map.h"
#include "render/assets/shader_params.h"
#include "render/assets/texture.h"
#include "render/assets/vertex_buffer.h"
#include "resource/handle.h"

namespace kestrune {

class D3DShader;
class K3EffectInstance;
class Skeleton;
class K3PixelShader;

// A new edge joins no vertices and draws a thin yellow outline.
struct Edge {
    int vert1ID = -1;
    int vert2ID = -1;
    Vector3 faceNorm1;
    Vector3 faceNorm2;
    int connectFace1ID1 = -1;
    int connectFace1ID2 = -1;
    int connectFace1ID3 = -1;
    int connectFace2ID1 = -1;
    int connectFace2ID2 = -1;
    int connectFace2ID3 = -1;
    Color edgeColor{1.0f, 1.0f, 0.0f, 1.0f};
    float edgeThikness = 1.0f;
};

// Two end points, two colours and a width, for the renderer's outline batch.
struct OutlineSegment {
    Vector3 mStart;
    Vector3 mEnd;
    Color mStartColor;
    Color mEndColor;
    float mWidth = 0.0f;
};

class D3DMesh {
public:
    // In the order of the stream.
    enum Slot : int {
        ePositions,
        eNormals,
        eBlendWeights,
        eBlendIndices,
        eTexCoords0,
        eTexCoords1,
        eExtraA,
        eExtraB,
        eTangents,
        eVertexAlpha,
        eSmoothNormals,
        kSlotCount
    };

    enum StripState : int { eNotStripped = 1, eStripped = 2, eStripFailed = 3 };

    struct PaletteEntry {
        String mBoneName;
        int mSkeletonIndex = 0;
    };

    class TriangleSet : public ShaderParams, public BlendModes {
    public:
        enum GeometryFormat : int { eList = 0, eListAndStrips = 1 };
        enum eToonNumShades : int {
            kNumToonShades7,
            kNumToonShades6,
            kNumToonShades5,
            kNumToonShades4,
            kNumToonShades3,
            kNumToonShades2,
            kNumToonShadesUseTexture
        };
        static constexpr int kGlowPass = 2;

        // Name the shaders and find them; true when one of that name exists.
        bool SetVertexShader(Symbol name);
        bool SetPixelShader(Symbol name);
        // The effect of that name, when there is one; otherwise nothing changes and the answer is false.
        bool SetEffect(Symbol name);
        [[nodiscard]] K3EffectInstance* GetEffect() const { return mpEffect; }
        [[nodiscard]] Symbol GetEffectName() const { return mEffectName; }
        // "SceneGlow" or "SceneGlow_Deformable" in the glow pass, else the set's own effect.
        [[nodiscard]] K3EffectInstance* GetPassEffect(int pass, bool deformable) const;

        [[nodiscard]] bool DrawsInPass(int pass, bool objectHasAlpha) const;
        // Whether the set lies inside the mesh's buffers; false until the mesh has checked it.
        [[nodiscard]] bool IsDrawable() const { return mbDrawable; }
        // The features of the effect that draws the set under the new rendering system: bit 0 deformable,
        // 1 bump, 2 specular colour map, 3 light map, 4 environment, 5 ambient map.
        [[nodiscard]] int GetEffectFeatures() const { return mEffectFeatures; }
        [[nodiscard]] int GetDiffuseIndex() const { return mDiffuseIndex; }
        // The indices that the set draws: the list, then the strips.
        [[nodiscard]] int GetIndexCount() const {
            return mGeometryFormat == eList ? 3 * mNumPrimitives : mNumTotalIndices;
        }

        float GetBumpHeight() const override { return mfBumpHeight; }
        K3Texture* GetBumpMap() const override { return mhBumpMap.GetObject(); }
        K3Texture* GetLightMap() const override { return mhLightMap.GetObject(); }
        float GetEccentricity() const override { return mfEccentricity; }
        Color GetSpecularColor() const override { return mSpecularColor; }
        Color GetAmbientColor() const override { return mAmbientColor; }
        bool IsSelfIlluminated() const override { return mbSelfIlluminated; }
        int GetAlphaMode() const override { return mAlphaMode; }
        K3Texture* GetEnvMap() const override { return mhEnvMap.GetObject(); }
        K3Texture* GetSpecularColorMap() const override { return mhSpecularColorMap.GetObject(); }
        K3Texture* GetAmbientMap() const override { return mhAmbientMap.GetObject(); }
        K3Texture* GetDiffuseMap() const override { return mhDiffuseMap.GetObject(); }
        float GetReflectivity() const override { return mfReflectivity; }
        const Matrix4* GetExtraMatrix1() const override;
        const Matrix4* GetExtraMatrix2() const override;
        const Matrix4* GetExtraMatrix3() const override;
        Vector3 GetCenter() const override { return mBoundingBox.GetCenter(); }
        const String& GetLightingGroup() const override { return mLightingGroup; }
        K3Texture* GetToonLightTexture() const override { return mhToonLightQuantized.GetObject(); }
        Color GetToonOutlineColor() const override { return mToonOutlineColor; }
        Color GetToonMaterialColor() const override { return mToonMaterialColor; }
        float GetToonOutlineHalfSize() const override { return mToonOutlineSize * 0.5f; }
        Vector2 GetToonOffset() const override { return mToonOffset; }
        float GetToonMaxZConstOutlineSize() const override { return mToonMaxZConstOutlineSize; }
        float GetToonMinZConstOutlineSize() const override { return mToonMinZConstOutlineSize; }
        bool NeedSWSkinning() const override { return mNeedSWSkinning; }
        bool NeedComputeOutline() const override { return mNeedComputeOutline; }
        bool NeedRenderOutline() const override { return mNeedRenderOutline; }
        float GetGlowIntensity() const override { return mGlowIntensity; }
        bool IsBumpNormalMap() const override { return mbBumpAsNormalMap; }

        Symbol mVertexShaderName;
        Symbol mPixelShaderName;
        Ptr<D3DShader> mpVertexShader;
        int mBonePaletteIndex = -1;
        int mGeometryFormat = eList;
        int mMinVertIndex = 0;
        int mMaxVertIndex = 0;
        int mStartIndex = 0;
        int mNumPrimitives = 0;
        String mLightingGroup = "default";
        BoundingBox mBoundingBox;
        Sphere mBoundingSphere;
        Handle<K3Texture> mhDiffuseMap;
        Handle<K3Texture> mhSpecularColorMap;
        Handle<K3Texture> mhDetailMap;
        Handle<K3Texture> mhLightMap;
        Handle<K3Texture> mhBumpMap;
        Handle<K3Texture> mhAmbientMap;
        Handle<K3Texture> mhToonLightQuantized;
        Ptr<K3PixelShader> mpPixelShader;
        bool mbHasPixelShader_RemoveMe = false;
        DCArray<unsigned short> mTriStrips;
        int mNumTotalIndices = 0;
        bool mbDoubleSided = false;
        bool mbBumpEffectsSpecular = true;
        float mfBumpHeight = 1.0f;
        bool mbBumpAsNormalMap = false;
        Handle<K3Texture> mhEnvMap;
        float mfEccentricity = 0.0f;
        Color mSpecularColor{0, 0, 0, 1};
        Color mAmbientColor{0, 0, 0, 1};
        bool mbSelfIlluminated = false;
        Color mToonMaterialColor{0, 0, 0, 1};
        Color mToonOutlineColor{1, 0, 0, 1};
        float mToonOutlineSize = 3.0f;
        Vector2 mToonOffset;
        bool mToonEnvLighting = false;
        bool mToonNoNormalDeform = false;
        bool mNeedSWSkinning = false;
        bool mNeedComputeOutline = false;
        bool mNeedRenderOutline = false;
        float mToonMaxZConstOutlineSize = 5.0f;
        float mToonMinZConstOutlineSize = 2.0f;
        float mGlowIntensity = 0.0f;
        int mAlphaMode = kBlendAlphaTest;
        float mfReflectivity = 0.0f;
        eToonNumShades mToonNumShades = kNumToonShades4;
        bool mbToonRendering = false;

    private:
        friend class D3DMesh;
        friend class MeshFile;

        int mDiffuseIndex = -1;
        int mEffectFeatures = -1;
        K3EffectInstance* mpEffect = nullptr;
        Symbol mEffectName;
        bool mbDrawable = false;
    };

    D3DMesh();
    // Copies get buffers of their own.
    D3DMesh(const D3DMesh& other);
    D3DMesh& operator=(const D3DMesh& other) = delete;
    virtual ~D3DMesh();

    void ReleaseBuffers();
    [[nodiscard]] int GetVertexCount() const;

    [[nodiscard]] K3IndexBuffer* GetIndexBuffer() const { return mpIndexBuffer.get(); }
    [[nodiscard]] K3VertexBuffer* GetVertexBuffer(Slot slot) const { return mVertexBuffers[slot].get(); }
    // Replaces a slot's buffer; null empties it.
    void SetIndexBuffer(std::unique_ptr<K3IndexBuffer> buffer) { mpIndexBuffer = std::move(buffer); }
    void SetVertexBuffer(Slot slot, std::unique_ptr<K3VertexBuffer> buffer) {
        mVertexBuffers[slot] = std::move(buffer);
    }

    // What a stream does after the members and buffers: the name lists, the checks, the shader choice.
    void UpdateDerivedState(bool afterReading);
    // Every triangle set takes the texture, and each object that shows the mesh takes it at its next draw.
    void SetDiffuseMap(const Handle<K3Texture>& texture);
    // Marks each triangle set as drawable when it stays inside the buffers. A bone index past the set's
    // palette is made to name the palette's first bone, with one line for the mesh.
    void CheckTriangleSets();
    void FixBoundingVolumes();

    [[nodiscard]] Set<String> CollectTextureNames() const;
    void CollectAlphaTextureNames(Set<String>& names) const;
    void CollectBumpHeights(Map<String, float>& heights) const;
    [[nodiscard]] const DCArray<String>& GetDiffuseTextureNames() const { return mTextureNames[0]; }
    // Diffuse, detail, light, bump, environment.
    [[nodiscard]] const DCArray<String>& GetTextureNames(int kind) const { return mTextureNames[kind]; }
    // Entry i of the diffuse names; empty out of range.
    [[nodiscard]] String GetTextureName(int index) const {
        return mTextureNames[0].IsValidIndex(index) ? mTextureNames[0][index] : String();
    }

    // Locks the diffuse, detail, light, bump and environment textures of every set, and lets go of those
    // same textures again, whatever the sets name by then.
    void LockTextures();
    void UnlockTextures();

    // Vertex alpha.
    void CreateVertexAlphaBuffer();
    float GetAverageVertexAlpha();
    void AdjustVertexAlpha(const Vector3& centre, float radius, float amount);
    [[nodiscard]] float GetVertexAlpha(int vertex) const;
    static void CopyVertex(const K3VertexBuffer* source, int sourceIndex, K3VertexBuffer* destination,
                           int destinationIndex);

    // Compression for the tools.
    void SetCompressionFlags(int limitMillimetres);
    [[nodiscard]] bool CanCompressNormals() const;
    void SetAllBuffersCompressed();

    // Shaders and skinning.
    void SelectShaders(TriangleSet& set) const;
    void UpdateShaders();
    void SetVertexShaderForAll(const String& name);
    [[nodiscard]] int GetMaxBoneIndex();
    // Gives every palette entry the index of its bone in the skeleton, or -1; the first skeleton decides.
    void ResolveBonePalettes(const Skeleton& skeleton);
    // A number of its own for every mesh made or read, so that its users notice a new one.
    [[nodiscard]] int GetRenderID() const { return mRenderID; }
    // Row vectors times the bone matrices, weighted as stored. Nothing for a mesh that is not deformable.
    void SkinPositions(std::span<const Matrix4> bones, const TriangleSet& set);
    [[nodiscard]] const std::vector<Vector3>& GetSkinnedPositions() const { return mSkinnedPositions; }

    // Strips, vertex ranges and outlines.
    bool GenerateTriStrips();
    void SplitTriangleSetVertices();
    [[nodiscard]] bool ComputeFaceNormal(int i, int j, int k, Vector3& normal) const;
    [[nodiscard]] bool IsTriangleClockwiseOnScreen(int i, int j, int k, const Matrix4& transform) const;
    void FindSilhouetteEdges(const Matrix4& worldView);
    void BuildOutlineSegments();
    [[nodiscard]] const std::vector<int>& GetSilhouetteEdges() const { return mSilhouetteEdges; }
    [[nodiscard]] const std::vector<OutlineSegment>& GetOutlineSegments() const { return mOutlineSegments; }
    DCArray<Edge>& GetEdges() { return mEdges; }

    String mName;
    bool mbDeformable = false;
    BoundingBox mBoundingBox;
    DCArray<TriangleSet> mTriangleSets;
    DCArray<DCArray<PaletteEntry>> mBonePalettes;
    bool mbLightmaps = false;
    bool mbLowQualityRender = false;
    bool mbVertexAlphaSupport = false;
    bool mbMeshHasVertexAlpha = false;
    int mTriangleStripState = eNotStripped;
    bool mbMeshHasSmoothNormalsSupport = false;
    Long mMaxAllowedCompressionError = -1;
    bool mbForceUncompressedPositions = false;

private:
    friend class MeshFile;

    void StripTriangleSet(std::span<const std::uint32_t> indices, TriangleSet& set,
                          std::vector<std::uint32_t>& list);
    // Every index that the set draws, in order; empty when the set is not drawable.
    [[nodiscard]] std::vector<int> ReadIndices(const TriangleSet& set) const;
    [[nodiscard]] Vector3 GetEdgePoint(int vertex) const;

    std::unique_ptr<K3IndexBuffer> mpIndexBuffer;
    std::array<std::unique_ptr<K3VertexBuffer>, kSlotCount> mVertexBuffers;
    std::array<DCArray<String>, 5> mTextureNames;
    DCArray<Edge> mEdges;
    std::vector<int> mSilhouetteEdges;
    std::vector<OutlineSegment> mOutlineSegments;
    std::vector<Vector3> mSkinnedPositions;
    std::vector<HandleLock<K3Texture>> mLockedTextures;
    int mMaxBoneIndex = -1;
    bool mbNewRenderingSystem = true;
    int mRenderID;
    bool mbBonePalettesResolved = false;
};

// The image file as a texture, or else a blank one of 512 x 512 whose bytes are all 0xFF; its alpha prepared
// either way.
[[nodiscard]] std::unique_ptr<K3Texture> LoadTextureOrWhite(std::string_view fileName);

// Raises each vertex's alpha near the centre by the amount, falling off to the radius, within 0 and 1.
void AdjustAlphaNear(K3VertexBuffer* alpha, K3VertexBuffer* positions, const Vector3& centre, float radius,
                     float amount);

// Copies into the destination each texel of the source whose alpha is above 7, over the destination's size.
void CopyOpaqueTexels(K3Texture& destination, K3Texture* source);

KESTRUNE_TYPE_NAME(class, D3DShader);
KESTRUNE_TYPE_NAME(class, K3PixelShader);
KESTRUNE_REFLECT(class, Edge);
KESTRUNE_REFLECT(class, D3DMesh);
KESTRUNE_REFLECT(class, D3DMesh::TriangleSet);
KESTRUNE_REFLECT(struct, D3DMesh::PaletteEntry);

}  // namespace kestrune
