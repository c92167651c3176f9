// A stored mesh is its members (the triangle sets each with a legacy shader text or two after its own), then
// the index buffer and the vertex buffers in stream order, each behind a presence flag. Vertex alpha and
// smooth normals are there only when their members say so.

#include "meta/describe.h"
#include "render/assets/mesh.h"
#include "render/shaders.h"
#include "resource/handle_types.h"

namespace kestrune {

class MeshFile {
public:
    static MetaResult SerializeMesh(D3DMesh& mesh, MetaStream& stream) {
        bool ok = Succeeded(Meta::Serialize.Default(mesh, stream));
        ok &= SerializeBuffer(mesh.mpIndexBuffer, stream);
        for (int slot = D3DMesh::ePositions; slot <= D3DMesh::eTangents && !stream.HasFailed(); ++slot) {
            ok &= SerializeBuffer(mesh.mVertexBuffers[slot], stream);
            if (slot == D3DMesh::eBlendWeights && mesh.mVertexBuffers[slot]) mesh.mbDeformable = true;
        }
        if (mesh.mbVertexAlphaSupport)
            ok &= SerializeBuffer(mesh.mVertexBuffers[D3DMesh::eVertexAlpha], stream);
        if (mesh.mbMeshHasSmoothNormalsSupport) {
            ok &= SerializeBuffer(mesh.mVertexBuffers[D3DMesh::eSmoothNormals], stream);
        }
        if (stream.HasFailed()) return MetaResult::eFailed;
        mesh.UpdateDerivedState(stream.IsReading());
        return ToMetaResult(ok);
    }

    // The names are stored as they are, and completed afterwards in either direction, so that a writer holds
    // what a reader of its file will.
    static MetaResult SerializeSet(D3DMesh::TriangleSet& set, MetaStream& stream) {
        bool ok = Succeeded(Meta::Serialize.Default(set, stream));
        String vertexShaderText;
        ok &= Succeeded(Meta::Serialize(vertexShaderText, stream));
        String pixelShaderText(kDefaultShader);
        if (set.mbHasPixelShader_RemoveMe) ok &= Succeeded(Meta::Serialize(pixelShaderText, stream));
        CompleteShaderNames(set, vertexShaderText, pixelShaderText);
        if (stream.IsReading()) {
            set.mpVertexShader = D3DShader::FindShader(set.mVertexShaderName);
            set.mpPixelShader = K3PixelShader::FindShader(set.mPixelShaderName);
        }
        return ToMetaResult(ok && !stream.HasFailed());
    }

private:
    static constexpr std::string_view kDefaultShader = "Simple";

    // A set that has an effect is drawn with "Simple" when the effects are off.
    static void CompleteShaderNames(D3DMesh::TriangleSet& set, const String& vertexShader,
                                    const String& pixelShader) {
        if (set.mVertexShaderName.IsEmpty()) set.mVertexShaderName = Symbol(vertexShader);
        if (set.mPixelShaderName.IsEmpty()) set.mPixelShaderName = Symbol(pixelShader);
    }

    template <class Buffer>
    static bool SerializeBuffer(std::unique_ptr<Buffer>& buffer, MetaStream& stream) {
        bool present = buffer != nullptr;
        Meta::Serialize(present, stream);
        if (stream.IsReading()) {
            if (!present) buffer.reset();
            if (present && !buffer) buffer = std::make_unique<Buffer>();
        }
        return !present || Succeeded(Meta::Serialize(*buffer, stream));
    }
};

void Describe(TypeBuilder<Edge>& type) {
    type.Member("vert1ID", &Edge::vert1ID)
        .Member("vert2ID", &Edge::vert2ID)
        .Member("faceNorm1", &Edge::faceNorm1)
        .Member("faceNorm2", &Edge::faceNorm2)
        .Member("connectFace1ID1", &Edge::connectFace1ID1)
        .Member("connectFace1ID2", &Edge::connectFace1ID2)
        .Member("connectFace1ID3", &Edge::connectFace1ID3)
        .Member("connectFace2ID1", &Edge::connectFace2ID1)
        .Member("connectFace2ID2", &Edge::connectFace2ID2)
        .Member("connectFace2ID3", &Edge::connectFace2ID3)
        .Member("edgeColor", &Edge::edgeColor)
        .Member("edgeThikness", &Edge::edgeThikness);
}

void Describe(TypeBuilder<D3DMesh::PaletteEntry>& type) {
    type.Member("mBoneName", &D3DMesh::PaletteEntry::mBoneName)
        .Member("mSkeletonIndex", &D3DMesh::PaletteEntry::mSkeletonIndex);
}

void Describe(TypeBuilder<D3DMesh::TriangleSet>& type) {
    using Set = D3DMesh::TriangleSet;
    type.Member("mVertexShaderName", &Set::mVertexShaderName)
        .Member("mPixelShaderName", &Set::mPixelShaderName)
        .Member("mpVertexShader", &Set::mpVertexShader)
        .Member("mBonePaletteIndex", &Set::mBonePaletteIndex)
        .Member("mGeometryFormat", &Set::mGeometryFormat)
        .Member("mMinVertIndex", &Set::mMinVertIndex)
        .Member("mMaxVertIndex", &Set::mMaxVertIndex)
        .Member("mStartIndex", &Set::mStartIndex)
        .Member("mNumPrimitives", &Set::mNumPrimitives)
        .Member("mLightingGroup", &Set::mLightingGroup)
        .Member("mBoundingBox", &Set::mBoundingBox)
        .Member("mBoundingSphere", &Set::mBoundingSphere)
        .Member("mhDiffuseMap", &Set::mhDiffuseMap)
        .Member("mhSpecularColorMap", &Set::mhSpecularColorMap)
        .Member("mhDetailMap", &Set::mhDetailMap)
        .Member("mhLightMap", &Set::mhLightMap)
        .Member("mhBumpMap", &Set::mhBumpMap)
        .Member("mhAmbientMap", &Set::mhAmbientMap)
        .Member("mhToonLightQuantized", &Set::mhToonLightQuantized)
        .Member("mpPixelShader", &Set::mpPixelShader)
        .Member("mbHasPixelShader_RemoveMe", &Set::mbHasPixelShader_RemoveMe)
        .Member("mTriStrips", &Set::mTriStrips)
        .Member("mNumTotalIndices", &Set::mNumTotalIndices)
        .Member("mbDoubleSided", &Set::mbDoubleSided)
        .Member("mbBumpEffectsSpecular", &Set::mbBumpEffectsSpecular)
        .Member("mfBumpHeight", &Set::mfBumpHeight)
        .Member("mbBumpAsNormalMap", &Set::mbBumpAsNormalMap)
        .Member("mhEnvMap", &Set::mhEnvMap)
        .Member("mfEccentricity", &Set::mfEccentricity)
        .Member("mSpecularColor", &Set::mSpecularColor)
        .Member("mAmbientColor", &Set::mAmbientColor)
        .Member("mbSelfIlluminated", &Set::mbSelfIlluminated)
        .Member("mToonMaterialColor", &Set::mToonMaterialColor)
        .Member("mToonOutlineColor", &Set::mToonOutlineColor)
        .Member("mToonOutlineSize", &Set::mToonOutlineSize)
        .Member("mToonOffset", &Set::mToonOffset)
        .Member("mToonEnvLighting", &Set::mToonEnvLighting)
        .Member("mToonNoNormalDeform", &Set::mToonNoNormalDeform)
        .Member("mNeedSWSkinning", &Set::mNeedSWSkinning)
        .Member("mNeedComputeOutline", &Set::mNeedComputeOutline)
        .Member("mNeedRenderOutline", &Set::mNeedRenderOutline)
        .Member("mToonMaxZConstOutlineSize", &Set::mToonMaxZConstOutlineSize)
        .Member("mToonMinZConstOutlineSize", &Set::mToonMinZConstOutlineSize)
        .Member("mGlowIntensity", &Set::mGlowIntensity)
        .Member("mAlphaMode", &Set::mAlphaMode)
        .Values({{"RenderDevice::kBlendNormal", 0},
                 {"RenderDevice::kBlendAlpha", 1},
                 {"RenderDevice::kBlendAlphaAlphaTest", 2},
                 {"RenderDevice::kBlendAlphaTest", 3},
                 {"RenderDevice::kBlendInvAlphaTest", 4},
                 {"RenderDevice::kBlendAdd", 5},
                 {"RenderDevice::kBlendMultiply", 6},
                 {"RenderDevice::kBlendInvMultiply", 7},
                 {"RenderDevice::kBlendAlphaAdd", 8},
                 {"RenderDevice::kBlendAlphaSubtract", 9}})
        .Member("mfReflectivity", &Set::mfReflectivity)
        .Member("mToonNumShades", &Set::mToonNumShades)
        .Values({{"TriangleSet::kNumToonShades7", 0},
                 {"TriangleSet::kNumToonShades6", 1},
                 {"TriangleSet::kNumToonShades5", 2},
                 {"TriangleSet::kNumToonShades4", 3},
                 {"TriangleSet::kNumToonShades3", 4},
                 {"TriangleSet::kNumToonShades2", 5},
                 {"TriangleSet::kNumToonShadesUseTexture", 6}})
        .Member("mbToonRendering", &Set::mbToonRendering);
    type.On(Meta::Serialize, MeshFile::SerializeSet);
}

void Describe(TypeBuilder<D3DMesh>& type) {
    type.Resource("d3dmesh", "D3D Mesh File")
        .Member("mName", &D3DMesh::mName)
        .Member("mbDeformable", &D3DMesh::mbDeformable)
        .Member("mBoundingBox", &D3DMesh::mBoundingBox)
        .Member("mTriangleSets", &D3DMesh::mTriangleSets)
        .Member("mBonePalettes", &D3DMesh::mBonePalettes)
        .Member("mbLightmaps", &D3DMesh::mbLightmaps)
        .Member("mbLowQualityRender", &D3DMesh::mbLowQualityRender)
        .Member("mbVertexAlphaSupport", &D3DMesh::mbVertexAlphaSupport)
        .Member("mbMeshHasVertexAlpha", &D3DMesh::mbMeshHasVertexAlpha)
        .Member("mTriangleStripState", &D3DMesh::mTriangleStripState)
        .Member("mbMeshHasSmoothNormalsSupport", &D3DMesh::mbMeshHasSmoothNormalsSupport)
        .Member("mMaxAllowedCompressionError", &D3DMesh::mMaxAllowedCompressionError)
        .Member("mbForceUncompressedPositions", &D3DMesh::mbForceUncompressedPositions);
    type.On(Meta::Serialize, MeshFile::SerializeMesh)
        .On(Meta::OpenEditor, Meta::DoNothing)
        .On(Meta::PrepareToArchive, Meta::DoNothing)
        .On(Meta::ResourceLock, &D3DMesh::LockTextures)
        .On(Meta::ResourceUnlock, &D3DMesh::UnlockTextures);
}

}  // namespace kestrune
