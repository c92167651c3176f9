// The mesh render object: its keys, texture instances, alpha buffers and drawing on both roads.

#include "render/mesh_render_object.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/console.h"
#include "core/prefetch.h"
#include "core/weak_ptr.h"
#include "engine/game_window.h"
#include "meta/describe.h"
#include "render/assets/buffer_locks.h"
#include "render/dim_selection.h"
#include "render/draw_pass.h"
#include "render/load_watch.h"
#include "render/render_caps.h"
#include "render/render_device.h"
#include "render/shaders.h"
#include "resource/handle_types.h"
#include "scene/agent.h"
#include "scene/agent_modules.h"
#include "scene/animation_manager.h"
#include "scene/camera.h"
#include "scene/lights.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "scene/skeleton_instance.h"

namespace kestrune {
namespace {

constexpr Symbol kCameraFacingKey{"Camera Facing"};
constexpr Symbol kCameraFacingTypeKey{"Camera Facing Type"};
constexpr Symbol kRenderGlobalScaleKey{"Render Global Scale"};
constexpr Symbol kRenderAxisScaleKey{"Render Axis Scale"};
constexpr Symbol kRenderLayerKey{"Render Layer"};
constexpr Symbol kRenderDepthTestKey{"Render Depth Test"};
constexpr Symbol kRenderDepthWriteKey{"Render Depth Write"};
constexpr Symbol kRenderVertexShaderKey{"Render Vertex Shader"};
constexpr Symbol kRenderPixelShaderKey{"Render Pixel Shader"};
constexpr Symbol kRenderTextureOverridesKey{"Render Texture Overrides"};
constexpr Symbol kRenderColorWriteKey{"Render Color Write"};
constexpr Symbol kRenderForceAsAlphaKey{"Render Force As Alpha"};
constexpr Symbol kRenderDepthTestFunctionKey{"Render Depth Test Function"};
constexpr Symbol kRenderShareSkeletonKey{"Render Share Skeleton With Agent"};
constexpr Symbol kRenderCullKey{"Render Cull"};

constexpr float kDegreesToRadians = 0.0174532924f;

// A half turn about +Y, which turns a camera-facing mesh's +Z back at the camera.
const Quaternion kHalfTurnY = Quaternion{0, 1, 0, std::cos(1.5707963705062866f)}.Normalized();

void RenderableDefaults(PropertySet& module) {
    module.Set(kD3DMeshKey, Handle<D3DMesh>());
    module.Set(kCameraFacingKey, false);
    module.Set(kCameraFacingTypeKey, CameraFacingTypes{});
    module.Set(kRenderGlobalScaleKey, 1.0f);
    module.Set(kRenderAxisScaleKey, Vector3{1, 1, 1});
    module.Set(kRenderLayerKey, 0);
    module.Set(kRenderDepthTestKey, true);
    module.Set(kRenderDepthWriteKey, true);
    module.Set(kRenderVertexShaderKey, String());
    module.Set(kRenderPixelShaderKey, String());
    module.Set(kRenderTextureOverridesKey, Map<String, String>());
    module.Set(kRenderLightingGroupsKey, Map<String, String>());
    module.Set(kRenderConstantAlphaKey, -1.0f);
    module.Set(kRenderColorWriteKey, true);
    module.Set(kRenderForceAsAlphaKey, false);
    module.Set(kRenderDepthTestFunctionKey, ZTestFunction{3});
    module.Set(kRenderShareSkeletonKey, String());
    module.Set(kRenderCullKey, true);
}

bool IsFinite(const Matrix4& matrix) {
    for (const auto& row : matrix.m) {
        for (float value : row) {
            if (!std::isfinite(value)) return false;
        }
    }
    return true;
}

SkeletonInstance* SkeletonOf(const Agent* agent) {
    const Node* node = agent ? agent->GetNode() : nullptr;
    return node ? node->GetObject<SkeletonInstance>() : nullptr;
}

// The blend mode that a set takes once the object has alpha buffers.
int AlphaBlendOf(int mode) {
    switch (mode) {
    case BlendModes::kBlendAlpha:
    case BlendModes::kBlendAlphaAlphaTest:
    case BlendModes::kBlendAlphaAdd:
    case BlendModes::kBlendAlphaSubtract:
        return mode;
    case BlendModes::kBlendAlphaTest:
        return BlendModes::kBlendAlphaAlphaTest;
    case BlendModes::kBlendAdd:
        return BlendModes::kBlendAlphaAdd;
    default:
        return BlendModes::kBlendAlpha;
    }
}

constexpr Vector3 Multiplied(const Vector3& a, const Vector3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

std::uint32_t NextParameterSerial() {
    static std::uint32_t key = 0;
    return ++key;
}

}  // namespace

// The description makes no objects: a mesh object exists only through the renderable module.
void Describe(TypeBuilder<RenderObject_Mesh>& type) {
    using M = RenderObject_Mesh;
    type.Base<RenderObjectInterface>()
        .Member("mbDraw", &M::mbDraw)
        .Member("mbCameraFacing", &M::mbCameraFacing)
        .Member("mCamFacingType", &M::mCamFacingType)
        .Member("mbZTest", &M::mbZTest)
        .Member("mbZWrite", &M::mbZWrite)
        .Member("mZFunc", &M::mZFunc)
        .Member("mbColorWrite", &M::mbColorWrite)
        .Member("mbCulling", &M::mbCulling)
        .Member("mbShowNormals", &M::mbShowNormals)
        .Member("mbShowTangents", &M::mbShowTangents)
        .Member("mbShowBounds", &M::mbShowBounds)
        .Member("mObjectScale", &M::mObjectScale)
        .Member("mAxisScale", &M::mAxisScale)
        .Member("mhD3DMesh", &M::mhD3DMesh)
        .Member("mSharedSkeletonAgentName", &M::mSharedSkeletonAgentName)
        .Member("mbShareSkeleton", &M::mbShareSkeleton)
        .Member("mRenderMeshID", &M::mRenderMeshID)
        .Member("mTextureInstances", &M::mTextureInstances)
        .Member("mbPreparedToDraw", &M::mbPreparedToDraw);
}

void Describe(TypeBuilder<RenderObject_Mesh::TextureInstance>& type) {
    using T = RenderObject_Mesh::TextureInstance;
    type.Member("mLightingGroup", &T::mLightingGroup)
        .Member("bHide", &T::bHide)
        .Member("bDebugLighting", &T::bDebugLighting)
        .Member("mShaderScale", &T::mShaderScale)
        .Member("mXlateU", &T::mXlateU)
        .Member("mXlateV", &T::mXlateV)
        .Member("mScaleU", &T::mScaleU)
        .Member("mScaleV", &T::mScaleV)
        .Member("mRotate", &T::mRotate);
}

// What one call of Render keeps from set to set.
struct RenderObject_Mesh::DrawContext {
    Camera* mpCamera = nullptr;
    Transform mWorld;
    SkeletonInstance* mpSkeleton = nullptr;
    bool mbSkeletonLooked = false;
    bool mbStreamsBound = false;
    int mUploadedPalette = -1;
    Vector3 mUploadedScale;
    std::vector<Matrix4> mPalette;
    // Whether a set of the direct road asks for the toon outline, even one that is not drawn.
    bool mbComputeOutline = false;
    bool mbRenderOutline = false;
};

// Helpers shared with the script functions and the tests

Matrix4 TextureTransform(const RenderObject_Mesh::TextureInstance& instance) {
    // Most instances stay at rest, whose transform is the identity, bit for bit.
    const auto same = [](float value, float rest) {
        return std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(rest);
    };
    if (same(instance.mXlateU, 0.0f) && same(instance.mXlateV, 0.0f) && same(instance.mScaleU, 1.0f) &&
        same(instance.mScaleV, 1.0f) && same(instance.mRotate, 0.0f))
        return Matrix4();
    const float half = instance.mRotate * kDegreesToRadians * 0.5f;
    const Quaternion rotation = Quaternion{0, 0, std::sin(half), std::cos(half)}.Normalized();
    const Matrix4 matrix = BuildTransformMatrix(Vector3{instance.mXlateU, instance.mXlateV, 0}, rotation,
                                                Vector3{instance.mScaleU, instance.mScaleV, 1});
    return IsFinite(matrix) ? matrix : Matrix4();
}

ShaderLights ChooseShaderLights(Scene* scene, const String& groupName, const Vector3& position) {
    ShaderLights lights;
    if (!scene) return lights;
    lights.mAmbient = scene->GetAmbientColor();
    const LightGroup* group = scene->GetLightGroup(groupName);
    if (!group) return lights;
    const LightGroup::Choice choice = group->Choose(position);
    // A light whose colour or strength is no number gives none, since its light would make no number of the
    // others' too.
    const auto strength = [](const LightInstance& light) {
        const float scale = light.mDimmer * light.mIntensity;
        const Color color{light.mColor.r * scale, light.mColor.g * scale, light.mColor.b * scale, 1};
        return std::isnan(color.r) || std::isnan(color.g) || std::isnan(color.b) ? Color{0, 0, 0, 1} : color;
    };
    for (const LightInstance* light : {choice.mpPoint0, choice.mpPoint1, choice.mpPoint2}) {
        if (!light) continue;
        ShaderLights::Point& point = lights.mPoints[lights.mPointCount++];
        point.mPosition = light->GetPosition();
        point.mColor = strength(*light);
        point.mReach = light->mMaxDistance;
        point.mbOnLightMap = light->mbDynamicOnLightMap;
    }
    if (choice.mpDirectional) {
        lights.mbHasDirectional = true;
        lights.mDirection = choice.mpDirectional->GetDirection();
        lights.mDirectionalColor = strength(*choice.mpDirectional);
    }
    if (choice.mpAmbient) {
        const Color ambient = strength(*choice.mpAmbient);
        lights.mAmbient.r += ambient.r;
        lights.mAmbient.g += ambient.g;
        lights.mAmbient.b += ambient.b;
    }
    return lights;
}

void FillBonePalette(D3DMesh& mesh, int paletteIndex, const Vector3& scale, SkeletonInstance* skeleton,
                     std::vector<Matrix4>& palette) {
    const Matrix4 scaleOnly = BuildTransformMatrix({}, {}, scale);
    palette.assign(RenderObject_Mesh::kPaletteSize, scaleOnly);
    const Skeleton* bones = skeleton ? skeleton->GetSkeleton() : nullptr;
    if (!bones || paletteIndex < 0 || paletteIndex >= mesh.mBonePalettes.GetSize()) return;
    mesh.ResolveBonePalettes(*bones);
    const Agent* owner = skeleton->GetAgent();
    const Transform reference = owner ? owner->GetWorldTransform() : Transform();
    const Transform fromReference = reference.Inverse();
    const auto& nodes = skeleton->GetNodes();
    const DCArray<D3DMesh::PaletteEntry>& entries = mesh.mBonePalettes[paletteIndex];
    for (int j = 0; j < std::min(entries.GetSize(), RenderObject_Mesh::kPaletteSize); ++j) {
        const int s = entries[j].mSkeletonIndex;
        if (s < 0 || s >= bones->mEntries.GetSize() || s >= nodes.GetSize() || !nodes[s].mNode) continue;
        Node& bone = *nodes[s].mNode;
        bone.UpdateGlobalTransform();
        const Transform pose = fromReference * bone.mGlobalTransform * nodes[s].mRestXform.Inverse();
        palette[j] = BuildTransformMatrix(pose.mTrans, pose.mRot, scale);
    }
}

// The module

void RenderObject_Mesh::SetupRenderableModule(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !agent.GetNode()) return;
    auto object = std::make_unique<RenderObject_Mesh>(agent.GetScene());
    object->SetAgent(&agent);
    agent.GetNode()->AddObject(std::move(object));
}

void RenderObject_Mesh::InstallModule() {
    AgentModules::SetSetup(AgentModules::kRenderable, SetupRenderableModule);
    AgentModules::SetDefaults(AgentModules::kRenderable, RenderableDefaults);
    AnimationManager::SetMeshHooks({
        .mpAdd =
            [](Node& node, PlaybackController& controller, AnimationValueInterfaceBase& value) {
                RenderObject_Mesh* mesh = node.GetObject<RenderObject_Mesh>();
                if (mesh) (void)mesh->AddAnimatedValue(controller, value);
                return mesh != nullptr;
            },
        .mpRemove =
            [](Node& node, const PlaybackController& controller) {
                if (RenderObject_Mesh* mesh = node.GetObject<RenderObject_Mesh>())
                    mesh->RemoveController(controller);
            },
        .mpUpdate =
            [](Node& node) {
                if (RenderObject_Mesh* mesh = node.GetObject<RenderObject_Mesh>()) mesh->UpdateAnimation();
            },
    });
}

// Texture animation

String RenderObject_Mesh::TextureAnimationMixers::MixString(const String& current) {
    mTexture.ComputeValue(0.0f);
    const String* mixed = static_cast<const String*>(mTexture.GetValuePtr());
    return mixed && mTexture.GetContribution(1.0f) >= 0.5f ? *mixed : current;
}

bool RenderObject_Mesh::AddAnimatedValue(PlaybackController& controller, AnimationValueInterfaceBase& value) {
    if (value.mName.IsEmpty()) return false;
    const LoadWatch watch(*this);
    const D3DMesh* mesh = mhD3DMesh.GetObject();
    if (!watch.IsObjectLeft()) return false;
    if (!mesh) {
        Log("RenderObject_Mesh::AddAnimatedValue: Attempting to animate mesh \"{}\", but the mesh could not "
            "be "
            "loaded.\n",
            mhD3DMesh.GetObjectName());
        return false;
    }
    const DCArray<String>& names = mesh->GetDiffuseTextureNames();
    int index = -1;
    for (int i = 0; i < names.GetSize() && index < 0; ++i) {
        if (Symbol(names[i]) == value.mName) index = i;
    }
    if (index < 0 || !BuildTextureInstances() || !mTextureInstances.IsValidIndex(index)) return false;
    TextureInstance& instance = mTextureInstances[index];
    if (!instance.mpAnimationMixers) instance.mpAnimationMixers = std::make_shared<TextureAnimationMixers>();
    TextureAnimationMixers& mixers = *instance.mpAnimationMixers;
    const int kind = static_cast<std::int8_t>(value.GetKind());
    const int slot = kind - TextureAnimationMixers::kFirstKind;
    if (slot >= 0 && slot < int(mixers.mFloats.size())) {
        mixers.mFloats[std::size_t(slot)].AddValue(controller, &value, 1.0f, nullptr);
    } else if (kind == AnimationValueInterfaceBase::kTextureOverride) {
        mixers.mTexture.AddValue(controller, &value, 1.0f, nullptr);
    } else if (kind == AnimationValueInterfaceBase::kTextureVisible) {
        mixers.mVisible.AddValue(controller, &value, 1.0f, nullptr);
    }
    return true;
}

void RenderObject_Mesh::RemoveController(const PlaybackController& controller) {
    for (TextureInstance& instance : mTextureInstances) {
        if (!instance.mpAnimationMixers) continue;
        for (AnimationMixer<float>& mixer : instance.mpAnimationMixers->mFloats)
            mixer.RemoveValues(controller);
        instance.mpAnimationMixers->mTexture.RemoveValues(controller);
        instance.mpAnimationMixers->mVisible.RemoveValues(controller);
    }
}

void RenderObject_Mesh::UpdateAnimation() {
    if (!BuildTextureInstances()) return;
    for (TextureInstance& instance : mTextureInstances) {
        if (!instance.mpAnimationMixers) continue;
        TextureAnimationMixers& mixers = *instance.mpAnimationMixers;
        float* const members[] = {&instance.mXlateU, &instance.mXlateV, &instance.mScaleU, &instance.mScaleV,
                                  &instance.mRotate};
        for (std::size_t i = 0; i < mixers.mFloats.size(); ++i) {
            AnimationMixer<float>& mixer = mixers.mFloats[i];
            mixer.ComputeValue(0.0f);
            const float weight = mixer.GetContribution(1.0f);
            const float mixed = *static_cast<const float*>(mixer.GetValuePtr());
            float& member = *members[i];
            member = weight > 0.999999f ? mixed : member + (mixed - member) * weight;
        }
        const String current = instance.mhTexture.GetObjectName();
        const String name = mixers.MixString(current);
        if (!name.empty() && !name.IsEqualNoCase(current)) {
            // The load may run the loading call, whose script may remove the agent with this object or give
            // it other instances: the swap then shows at the next update.
            const Handle<K3Texture> texture{std::string_view(name)};
            const LoadWatch watch(*this);
            const bool loaded = texture.GetObject() != nullptr;
            if (watch.HasCallRun()) return;
            if (loaded) instance.mhTexture = texture;
        }
        mixers.mVisible.ComputeValue(0.0f);
        if (mixers.mVisible.GetContribution(1.0f) >= 0.5f)
            instance.bHide = !*static_cast<const bool*>(mixers.mVisible.GetValuePtr());
    }
}

// Life

RenderObject_Mesh::RenderObject_Mesh(Scene* scene) : RenderObjectInterface(scene) {}

RenderObject_Mesh::~RenderObject_Mesh() {
    mKeys.Detach();
    SetD3DMesh(Handle<D3DMesh>());
}

void RenderObject_Mesh::SetAgent(Agent* agent) {
    RenderObjectInterface::SetAgent(agent);
    PropertySet* props = agent ? agent->GetProps() : nullptr;
    if (!props) return;
    mKeys.Attach(*props)
        .Bind(kD3DMeshKey, &RenderObject_Mesh::SetD3DMesh)
        .Bind(kCameraFacingKey, &RenderObject_Mesh::mbCameraFacing)
        .Bind(kCameraFacingTypeKey, &RenderObject_Mesh::mCamFacingType)
        .Bind(kRenderGlobalScaleKey, &RenderObject_Mesh::mObjectScale)
        .Bind(kRenderAxisScaleKey, &RenderObject_Mesh::mAxisScale)
        .Bind(kRenderLayerKey, &RenderObject_Mesh::SetRenderLayerKey)
        .Bind(kRenderDepthTestKey, &RenderObject_Mesh::mbZTest)
        .Bind(kRenderDepthWriteKey, &RenderObject_Mesh::mbZWrite)
        .Bind(kRenderVertexShaderKey, &RenderObject_Mesh::SetVertexShaderKey)
        .Bind(kRenderTextureOverridesKey, &RenderObject_Mesh::SetTextureOverrides)
        .Bind(kRenderLightingGroupsKey, &RenderObject_Mesh::SetLightingGroups)
        .Bind(kRenderConstantAlphaKey, &RenderObject_Mesh::SetConstantAlpha)
        .Bind(kRenderColorWriteKey, &RenderObject_Mesh::mbColorWrite)
        .Bind(kRenderForceAsAlphaKey, &RenderObject_Mesh::mbForceAsAlpha)
        .Bind(kRenderDepthTestFunctionKey, &RenderObject_Mesh::mZFunc)
        .Bind(kRenderShareSkeletonKey, &RenderObject_Mesh::SetShareSkeleton)
        .Bind(kRenderCullKey, &RenderObject_Mesh::mbCulling)
        .CallAll();
}

void RenderObject_Mesh::SetRenderLayerKey(int layer) {
    SetRenderLayer(layer);
}

void RenderObject_Mesh::SetShareSkeleton(const String& name) {
    mbShareSkeleton = !name.empty();
    mSharedSkeletonAgentName = name;
}

void RenderObject_Mesh::SetVertexShaderKey(const String& name) {
    if (name.empty()) return;
    if (D3DMesh* mesh = mhD3DMesh.GetObject()) mesh->SetVertexShaderForAll(name);
}

bool RenderObject_Mesh::RenderDimSelection() {
    return DrawAgentDimSelection(GetAgent());
}

void RenderObject_Mesh::PrepareToRender() {
    if (mbDraw) (void)BuildTextureInstances();
}

// Mesh and texture instances

void RenderObject_Mesh::SetD3DMesh(const Handle<D3DMesh>& mesh) {
    if (mesh == mhD3DMesh) return;
    mbPreparedToDraw = false;
    mTextureInstances.ClearElements();
    mInstanceNames.ClearElements();
    mhD3DMesh = mesh;
    for (auto& buffer : mpAlphaBuffers) buffer.reset();
    // The key's value applies again to the new mesh.
    mConstantAlpha = -1.0f;
    mpD3DMesh = nullptr;
    mTriangleSetInstances.clear();
    // The mesh's load may run the loading call, whose script may remove the agent with this object or give
    // it another mesh: the instances are then fitted where they are next used.
    const LoadWatch watch(*this);
    const D3DMesh* object = mhD3DMesh.GetObject();
    if (object && !watch.HasCallRun()) FitInstances(*object);
}

void RenderObject_Mesh::FitInstances(const D3DMesh& mesh) {
    mTriangleSetInstances.resize(std::size_t(mesh.mTriangleSets.GetSize()));
    const DCArray<String>& names = mesh.GetDiffuseTextureNames();
    mTextureInstances.Resize(names.GetSize());
    // An instance keeps its texture, which a script may have replaced, while the mesh's name for it stays.
    bool renamed = mInstanceNames.GetSize() != names.GetSize();
    for (int i = 0; i < mTextureInstances.GetSize(); ++i) {
        if (mInstanceNames.IsValidIndex(i) && mInstanceNames[i] == names[i]) continue;
        mTextureInstances[i].mhTexture = Handle<K3Texture>(std::string_view(names[i]));
        renamed = true;
    }
    // Every draw fits them, and the names mostly stay.
    if (renamed) mInstanceNames = names;
}

D3DMesh* RenderObject_Mesh::LoadMesh() const {
    if (mhD3DMesh.HoldsObject()) return mhD3DMesh.GetObject();
    const LoadWatch watch(*this);
    D3DMesh* mesh = GetD3DMesh().GetObject();
    return watch.IsObjectLeft() ? mesh : nullptr;
}

bool RenderObject_Mesh::IsPreparedToDraw() {
    const LoadWatch watch(*this);
    const D3DMesh* mesh = mhD3DMesh.GetObject();
    if (!watch.IsObjectLeft()) return false;
    if (mesh && mesh->GetRenderID() != mRenderMeshID) mbPreparedToDraw = false;
    return mbPreparedToDraw;
}

bool RenderObject_Mesh::BuildTextureInstances() {
    // Built for the mesh that is there, which asks for no load: every draw comes here.
    if (mbPreparedToDraw && mhD3DMesh.HoldsObject()) {
        const D3DMesh* mesh = mhD3DMesh.GetObject();
        if (mesh && mesh->GetRenderID() == mRenderMeshID) return true;
    }
    const LoadWatch watch(*this);
    const Handle<D3DMesh> handle = mhD3DMesh;
    D3DMesh* mesh = handle.GetObject();
    if (!watch.IsObjectLeft()) return false;
    if (!mesh || IsPreparedToDraw()) return true;
    mpD3DMesh = mesh;
    const HandleLock<D3DMesh> lock(handle);
    // A texture's load may run the loading call, whose script may read the mesh again: the instances are then
    // built at the next call, for the mesh that was read.
    TakenObject<D3DMesh> taken;
    (void)taken.Take(handle);
    for (const D3DMesh::TriangleSet& set : mesh->mTriangleSets) {
        const std::pair<const char*, const Handle<K3Texture>*> slots[] = {{"diffuse map", &set.mhDiffuseMap},
                                                                          {"detail map", &set.mhDetailMap},
                                                                          {"light map", &set.mhLightMap},
                                                                          {"env map", &set.mhEnvMap},
                                                                          {"bump map", &set.mhBumpMap}};
        for (const auto& [slot, texture] : slots) {
            // A texture is reported once, at the first attempt to load it.
            if (texture->IsEmpty() || texture->HasLoadFailed()) continue;
            const Handle<K3Texture> held = *texture;
            const bool loaded = held.GetObject() != nullptr;
            if (!watch.IsObjectLeft()) return false;
            if (taken.HasChanged()) return true;
            if (!loaded && held.HasLoadFailed()) {
                Log("Mesh: \"{}\" failed to load {} \"{}\".\n", mesh->mName, slot, held.GetObjectName());
            }
        }
    }
    FitInstances(*mesh);
    mRenderMeshID = mesh->GetRenderID();
    mbPreparedToDraw = true;
    mKeys.CallAll();
    return watch.IsObjectLeft();
}

// A texture that the cache has let go loads again as the draw reads it, and the load may run the loading
// call, whose script may read the mesh again and so delete the sets that the draw walks. They load first, and
// the mesh that was read, or a texture that a later load let go, is drawn at the next frame.
bool RenderObject_Mesh::LoadTexturesToDraw(const D3DMesh& mesh) {
    // Until `visit` answers false.
    const auto each = [&](auto&& visit) {
        for (const D3DMesh::TriangleSet& set : mesh.mTriangleSets) {
            for (const Handle<K3Texture>* texture :
                 {&set.mhDiffuseMap, &set.mhSpecularColorMap, &set.mhDetailMap, &set.mhLightMap,
                  &set.mhBumpMap, &set.mhAmbientMap, &set.mhToonLightQuantized, &set.mhEnvMap}) {
                if (!texture->IsEmpty() && !visit(*texture)) return false;
            }
        }
        for (int i = 0; i < mTextureInstances.GetSize(); ++i) {
            if (!mTextureInstances[i].mhTexture.IsEmpty() && !visit(mTextureInstances[i].mhTexture))
                return false;
        }
        return true;
    };
    // Mostly every texture is there already, and asking for it runs no script.
    bool attempted = true;
    const bool there = each([&attempted](const Handle<K3Texture>& texture) {
        if (!texture.HoldsObject()) return false;
        (void)texture.GetObject();
        attempted = attempted && texture.WasLoadAttempted();
        return true;
    });
    if (there) return attempted;
    const LoadWatch watch(*this);
    TakenObject<D3DMesh> taken;
    (void)taken.Take(mhD3DMesh);
    const bool loaded = each([&](const Handle<K3Texture>& texture) {
        const Handle<K3Texture> held = texture;
        (void)held.GetObject();
        return watch.IsObjectLeft() && !taken.HasChanged();
    });
    return loaded && each([](const Handle<K3Texture>& texture) { return texture.WasLoadAttempted(); });
}

RenderObject_Mesh::TextureInstance* RenderObject_Mesh::GetTextureInstance(int index) {
    if (!BuildTextureInstances()) return nullptr;
    return mTextureInstances.IsValidIndex(index) ? &mTextureInstances[index] : nullptr;
}

DCArray<RenderObject_Mesh::TextureInstance>& RenderObject_Mesh::GetBuiltTextureInstances() {
    if (BuildTextureInstances()) return mTextureInstances;
    static DCArray<TextureInstance> none;
    none.ClearElements();
    return none;
}

Vector3 RenderObject_Mesh::GetScale() const {
    return mAxisScale * mObjectScale;
}

void RenderObject_Mesh::SetTextureOverrides(const Map<String, String>& overrides) {
    if (!IsPreparedToDraw()) return;
    // The textures load first. A load may run the loading call, whose script may remove the agent with this
    // object, or give the key another map: the map that was given goes to the instances that are left.
    struct Override {
        String mFrom;
        Handle<K3Texture> mhTexture;
        bool mbLoaded = false;
    };
    std::vector<Override> wanted;
    for (const auto& [from, to] : overrides)
        wanted.push_back({from, to.empty() ? Handle<K3Texture>() : Handle<K3Texture>(std::string_view(to))});
    const LoadWatch watch(*this);
    for (Override& entry : wanted)
        entry.mbLoaded = !entry.mhTexture.IsEmpty() && entry.mhTexture.GetObject() != nullptr;
    if (!watch.IsObjectLeft()) return;
    for (const Override& entry : wanted) {
        const auto match = std::find_if(mTextureInstances.begin(), mTextureInstances.end(),
                                        [&name = entry.mFrom](const TextureInstance& ti) {
                                            return ti.mhTexture.GetObjectName().IsEqualNoCase(name);
                                        });
        if (match == mTextureInstances.end()) continue;
        if (entry.mhTexture.IsEmpty()) {
            match->bHide = true;
        } else if (entry.mbLoaded) {
            match->mhTexture = entry.mhTexture;
        }
    }
}

void RenderObject_Mesh::SetLightingGroups(const Map<String, String>& groups) {
    // A load of the mesh here leaves it to be prepared, and the groups go to its instances as they are built.
    if (!IsPreparedToDraw()) return;
    const D3DMesh* mesh = mhD3DMesh.GetObject();
    if (!mesh) return;
    const DCArray<String>& names = mesh->GetDiffuseTextureNames();
    for (int i = 0; i < mTextureInstances.GetSize(); ++i) {
        mTextureInstances[i].mLightingGroup = String(Scene::kDefaultLightGroup);
        if (i >= names.GetSize()) continue;
        const auto found = groups.find(names[i]);
        if (found != groups.end()) mTextureInstances[i].mLightingGroup = found->second;
    }
}

// Alpha buffers

void RenderObject_Mesh::InitAlphaBuffers() {
    D3DMesh* mesh = LoadMesh();
    if (!mesh) return;
    const int count = mesh->GetVertexCount();
    for (auto& buffer : mpAlphaBuffers) {
        buffer = std::make_unique<K3VertexBuffer>();
        buffer->Create(count, 4, K3VertexBuffer::eRaw);
        const BufferLocks locks(buffer.get());
        for (int i = 0; i < count; ++i) buffer->SetFloat(i, 0, 1.0f);
    }
    mCurrentAlphaBuffer = 0;
    for (D3DMesh::TriangleSet& set : mesh->mTriangleSets) set.mAlphaMode = AlphaBlendOf(set.mAlphaMode);
}

void RenderObject_Mesh::SetConstantAlpha(float alpha) {
    if (alpha < 0.0f || alpha == mConstantAlpha) return;
    D3DMesh* mesh = LoadMesh();
    if (!mesh) return;
    if (!GetCurrentAlphaBuffer()) InitAlphaBuffers();
    mCurrentAlphaBuffer = 1 - mCurrentAlphaBuffer;
    K3VertexBuffer* buffer = GetCurrentAlphaBuffer();
    if (!buffer) return;
    const BufferLocks locks(buffer);
    for (int i = 0; i < buffer->mNumVerts; ++i) buffer->SetFloat(i, 0, alpha);
    mConstantAlpha = alpha;
}

float RenderObject_Mesh::GetAverageAlpha() {
    D3DMesh* mesh = LoadMesh();
    if (!mesh) return 0.0f;
    K3VertexBuffer* buffer = GetCurrentAlphaBuffer();
    if (!buffer) return mesh->GetAverageVertexAlpha();
    const int count = std::min(mesh->GetVertexCount(), buffer->mNumVerts);
    if (count <= 0) return 0.0f;
    const BufferLocks locks(BufferLocks::ReadOnly{}, buffer);
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) sum += buffer->GetFloat(i);
    return sum / float(count);
}

void RenderObject_Mesh::AdjustAlpha(const Vector3& centre, float radius, float amount) {
    D3DMesh* mesh = LoadMesh();
    if (!mesh) return;
    K3VertexBuffer* alpha = GetCurrentAlphaBuffer();
    if (!alpha) {
        mesh->AdjustVertexAlpha(centre, radius, amount);
        return;
    }
    AdjustAlphaNear(alpha, mesh->GetVertexBuffer(D3DMesh::ePositions), centre, radius, amount);
}

// Drawing

SkeletonInstance* RenderObject_Mesh::FindSkeleton() const {
    if (mbShareSkeleton) return SkeletonOf(Agent::FindAgent(mSharedSkeletonAgentName));
    return SkeletonOf(GetAgent());
}

Matrix4 RenderObject_Mesh::WorldMatrix(const Transform& world, Camera& camera,
                                       const Vector3& shaderScale) const {
    (void)shaderScale;
    const Vector3 scale = GetScale();
    // Facing types other than these two draw as if the mesh did not face the camera.
    const int type = mCamFacingType.mCameraFacingType;
    if (!mbCameraFacing || (type != 0 && type != 1))
        return BuildTransformMatrix(world.mTrans, world.mRot, scale);
    const Agent* cameraAgent = camera.GetAgent();
    const Quaternion facing = cameraAgent ? cameraAgent->GetWorldTransform().mRot : Quaternion();
    if (type == 0) return BuildTransformMatrix(world.mTrans, facing * kHalfTurnY, scale);
    const auto normalised = [](Vector3 v) {
        const float length = std::sqrt(Dot(v, v));
        return length >= 9.99999968e-21f ? v / length : v;
    };
    const Vector3 forward = facing * Vector3{0, 0, 1}, up = facing * Vector3{0, 1, 0};
    const Vector3 side = normalised(Cross(forward, up));
    const Vector3 back = normalised(Vector3{-side.z, 0, side.x});
    Matrix4 matrix;
    const Vector3 rows[] = {side * scale.x, Vector3{0, scale.y, 0}, back * scale.z, world.mTrans};
    for (int row = 0; row < 4; ++row) {
        matrix.m[row][0] = rows[row].x;
        matrix.m[row][1] = rows[row].y;
        matrix.m[row][2] = rows[row].z;
    }
    return matrix;
}

bool RenderObject_Mesh::SubmitTriangleSet(int pass, D3DMesh& mesh, D3DMesh::TriangleSet& set,
                                          TriangleSetInstance& instance, Camera& camera,
                                          const Transform& world) {
    const bool alpha = mbForceAsAlpha || GetCurrentAlphaBuffer();
    if (!set.DrawsInPass(pass, alpha)) return false;
    const int textureIndex = set.GetDiffuseIndex();
    TextureInstance* ti = textureIndex >= 0 && textureIndex < mTextureInstances.GetSize()
                              ? &mTextureInstances[textureIndex]
                              : nullptr;
    if (ti && ti->bHide) return false;
    K3EffectInstance* effect = set.GetPassEffect(pass, mesh.mbDeformable);
    if (!effect || effect->GetPassCount() == 0) return false;
    const Vector3 scale = GetScale();
    if (!mesh.mbDeformable && mbCulling &&
        !camera.IsSphereVisible(set.mBoundingSphere, world, scale, instance.mCulling))
        return false;
    const Vector3 shaderScale = ti ? ti->mShaderScale : Vector3{1, 1, 1};
    const Vector3 product = Multiplied(shaderScale, scale);
    const bool mirrored = product.x * product.y * product.z < 0.0f;
    // Mostly the group that the set holds already.
    if (ti && set.mLightingGroup != ti->mLightingGroup) set.mLightingGroup = ti->mLightingGroup;

    DrawItem& item = DrawPass::AllocateDrawItem();
    EffectParameterBundle& parameters = item.mOwnParameters;
    parameters.mWorld = WorldMatrix(world, camera, shaderScale);
    parameters.mTextureMatrix = ti ? TextureTransform(*ti) : Matrix4();
    parameters.mpSet = &set;
    parameters.mpDiffuse = ti ? ti->mhTexture.GetObject() : nullptr;
    const Vector3 centre = parameters.mWorld.TransformPoint(set.mBoundingBox.GetCenter());
    parameters.mLights = ChooseShaderLights(GetScene(), set.mLightingGroup, centre);
    parameters.mLightsNumber = NumberShaderLights(parameters.mLights);
    parameters.mBones = {};
    if (mesh.mbDeformable) {
        FillBonePalette(mesh, set.mBonePaletteIndex, shaderScale, FindSkeleton(), instance.mBones);
        parameters.mBones = instance.mBones;
    }
    parameters.mSerial = NextParameterSerial();

    item.mpOwner = this;
    item.mpEffect = effect;
    item.mpParameters = &parameters;
    item.mhMesh = mhD3DMesh;
    item.mpTriangleSet = &set;
    K3VertexBuffer* alphaBuffer = GetCurrentAlphaBuffer();
    if (!alphaBuffer) alphaBuffer = mesh.GetVertexBuffer(D3DMesh::eVertexAlpha);
    if (!alphaBuffer) alphaBuffer = RenderDevice::GetDefaultAlphaBuffer();
    item.mpAlphaBuffer = alphaBuffer;
    int flags = 0;
    if (mbZTest) flags |= DrawState::kZTest;
    if (mbZWrite && !(pass == 1 && set.mGlowIntensity > 0.0f)) flags |= DrawState::kZWrite;
    if (mirrored) flags |= DrawState::kCullCounterClockwise;
    if (set.mbDoubleSided) flags |= DrawState::kNoCull;
    item.mState = DrawState::Make(mZFunc.mZTestType, set.GetAlphaMode(), flags);
    return true;
}

bool RenderObject_Mesh::MayDrawInPass(const D3DMesh& mesh, int pass) const {
    // Pass 0 also draws the outline.
    if (pass == 0) return true;
    const bool alphaBuffer = GetCurrentAlphaBuffer() != nullptr;
    const bool glowPass = pass == 2 || pass == 4 || pass == 5;
    for (const D3DMesh::TriangleSet& set : mesh.mTriangleSets) {
        // The tests of SubmitTriangleSet and of DrawDirect.
        if (set.DrawsInPass(pass, mbForceAsAlpha || alphaBuffer)) return true;
        const bool alpha = alphaBuffer || set.GetAlphaMode() == BlendModes::kBlendAlpha || mbForceAsAlpha;
        if (glowPass ? set.DrawsInPass(pass, alpha) : alpha == (pass == 1)) return true;
    }
    return false;
}

void RenderObject_Mesh::DrawDirect(int pass, D3DMesh& mesh, int index, DrawContext& context) {
    D3DMesh::TriangleSet& set = mesh.mTriangleSets[index];
    context.mbComputeOutline = context.mbComputeOutline || set.mNeedComputeOutline;
    context.mbRenderOutline = context.mbRenderOutline || set.mNeedRenderOutline;
    if (!set.IsDrawable()) return;
    const int textureIndex = set.GetDiffuseIndex();
    TextureInstance none;
    TextureInstance& ti = textureIndex >= 0 && textureIndex < mTextureInstances.GetSize()
                              ? mTextureInstances[textureIndex]
                              : none;
    const bool alpha =
        GetCurrentAlphaBuffer() || set.GetAlphaMode() == BlendModes::kBlendAlpha || mbForceAsAlpha;
    // The glow-source passes take what glows, as the effects do.
    const bool glowPass = pass == 2 || pass == 4 || pass == 5;
    if (glowPass ? !set.DrawsInPass(pass, alpha) : alpha != (pass == 1)) return;
    if (ti.bHide) return;
    const Vector3 scale = GetScale();
    if (!mesh.mbDeformable && mbCulling &&
        !context.mpCamera->IsBoxVisible(set.mBoundingBox, context.mWorld, scale))
        return;
    Camera& camera = *context.mpCamera;

    if (!context.mbStreamsBound) {
        RenderDevice::SetCameraTransforms(&camera);
        RenderDevice::SetZEnable(mbZTest);
        RenderDevice::SetZWrite(mbZWrite);
        RenderDevice::SetZTestFunction(mZFunc.mZTestType);
        RenderDevice::SetColorWrite(mbColorWrite);
        DrawPass::BindMeshStreams(mesh);
        K3VertexBuffer* alphaBuffer = GetCurrentAlphaBuffer();
        if (!alphaBuffer) alphaBuffer = mesh.GetVertexBuffer(D3DMesh::eVertexAlpha);
        if (!alphaBuffer) alphaBuffer = RenderDevice::GetDefaultAlphaBuffer();
        RenderDevice::SetStreamSource(platform::kAttrAlpha, alphaBuffer);
        context.mbStreamsBound = true;
    }
    const Vector3 product = Multiplied(ti.mShaderScale, scale);
    RenderDevice::SetMirrored(product.x * product.y * product.z < 0.0f);

    D3DShader* shader = set.mpVertexShader.Get();
    if (!shader) shader = D3DShader::FindShader(mesh.mbDeformable ? "SimpleDeform" : "Simple");
    if (!shader) return;
    if (mesh.mbDeformable && set.mBonePaletteIndex != context.mUploadedPalette) {
        if (!context.mbSkeletonLooked) {
            context.mpSkeleton = FindSkeleton();
            context.mbSkeletonLooked = true;
        }
    }
    if (mesh.mbDeformable &&
        (set.mBonePaletteIndex != context.mUploadedPalette || !(ti.mShaderScale == context.mUploadedScale))) {
        FillBonePalette(mesh, set.mBonePaletteIndex, ti.mShaderScale, context.mpSkeleton, context.mPalette);
        RenderDevice::SetBonePalette(context.mPalette);
        context.mUploadedPalette = set.mBonePaletteIndex;
        context.mUploadedScale = ti.mShaderScale;
    }
    RenderDevice::SetCullMode(set.mbDoubleSided ? RenderDevice::kCullNone : RenderDevice::kCullClockwise);
    RenderDevice::SetWorldMatrix(WorldMatrix(context.mWorld, camera, ti.mShaderScale));
    set.mLightingGroup = ti.mLightingGroup;

    K3PixelShader* pixelShader = set.mpPixelShader.Get();
    if (!pixelShader) pixelShader = K3PixelShader::FindShader("Simple");
    if (!pixelShader) return;
    RenderDevice::SetTextureMatrix(TextureTransform(ti));
    const ShaderLights lights =
        ChooseShaderLights(GetScene(), set.mLightingGroup,
                           RenderDevice::GetWorldMatrix().TransformPoint(set.mBoundingBox.GetCenter()));
    const Vector3 centre = RenderDevice::GetWorldMatrix().TransformPoint(set.mBoundingBox.GetCenter());
    const float pixelScale =
        camera.GetPixelScaleClamped(centre, set.mToonMaxZConstOutlineSize, set.mToonMinZConstOutlineSize);
    if (mesh.mbDeformable && set.mNeedSWSkinning) mesh.SkinPositions(context.mPalette, set);
    // A movie that plays into the texture binds its own frame, drawn unlit, in the first pass.
    MovieTexture* movie = ti.mpMoviePlayer && ti.mpMoviePlayer->IsOpen() ? ti.mpMoviePlayer : nullptr;
    const int passes = std::max(shader->GetPassCount(set), 1);
    for (int p = 0; p < passes; ++p) {
        const int variant = shader->GetVariant(p, set);
        RenderDevice::SetVertexShaderVariant(shader, variant);
        shader->SetConstants(set, variant, &lights, pixelScale);
        if (movie && p == 0) {
            movie->BindTextures(set);
        } else {
            pixelShader->Apply(set, p);
            // The instance's texture stands for the set's diffuse map, on the program's diffuse unit whatever
            // the stage that the pixel shader names.
            if (!set.mhDiffuseMap.IsEmpty() && !movie)
                SetMaterialTexture(ShaderPrograms::kUnitDiffuse, ti.mhTexture.GetObject());
        }
        DrawPass::DrawTriangleSet(set);
    }
    if (movie) movie->UnbindTextures();
}

// The silhouette as the mesh's last draw placed it, drawn at once as quads of the edges' widths.
void RenderObject_Mesh::DrawOutline(D3DMesh& mesh, const DrawContext& context) {
    if (!context.mbComputeOutline && !context.mbRenderOutline) return;
    // When no set was drawn, the device still holds another mesh's placement.
    if (!context.mbStreamsBound) {
        RenderDevice::SetCameraTransforms(context.mpCamera);
        RenderDevice::SetWorldMatrix(WorldMatrix(context.mWorld, *context.mpCamera, Vector3{1, 1, 1}));
    }
    if (context.mbComputeOutline)
        mesh.FindSilhouetteEdges(RenderDevice::GetWorldMatrix() * RenderDevice::GetViewMatrix());
    if (!context.mbRenderOutline) return;
    mesh.BuildOutlineSegments();
    for (const OutlineSegment& segment : mesh.GetOutlineSegments())
        RenderDevice::QueueLine(
            {segment.mStart, segment.mEnd, segment.mStartColor, segment.mEndColor, segment.mWidth});
    RenderDevice::DrawQueuedLines();
}

void RenderObject_Mesh::Prefetch(int step) const {
    if (step == 0) {
        PrefetchRecord(*this);
        return;
    }
    RenderObjectInterface::Prefetch(step);
    if (step != 1) return;
    // The first few, which is every one for most meshes.
    constexpr int kAsked = 4;
    for (int i = 0; i < std::min(mTextureInstances.GetSize(), kAsked); ++i)
        PrefetchRecord(mTextureInstances[i]);
    for (std::size_t i = 0; i < std::min<std::size_t>(mTriangleSetInstances.size(), kAsked); ++i)
        PrefetchRecord(mTriangleSetInstances[i]);
}

void RenderObject_Mesh::Render(int pass) {
    D3DMesh* mesh = LoadMesh();
    if (!mesh || !MayDrawInPass(*mesh, pass)) return;
    const HandleLock<D3DMesh> lock(mhD3DMesh);
    Agent* agent = GetAgent();
    Node* node = agent ? agent->GetNode() : nullptr;
    if (!node) return;
    if (Node* parent = node->GetParent()) {
        if (SkeletonInstance* skeleton = SkeletonOf(parent->GetAgent())) skeleton->Update();
    }
    if (!GameWindow::GetCurrent()) return;
    Camera* camera = agent->GetSceneCamera();
    if (!camera) return;
    // The loads below may remove the camera's agent alone: the mesh is then drawn at the next frame.
    const WeakPtr<Camera> shown(camera);
    node->UpdateGlobalTransform();
    DrawContext context;
    context.mpCamera = camera;
    context.mWorld = node->mGlobalTransform;
    if (!mesh->mbDeformable && mbCulling &&
        !camera->IsBoxVisible(mesh->mBoundingBox, context.mWorld, GetScale(), mCulling))
        return;
    if (!mbDraw || !BuildTextureInstances()) return;
    // The callbacks can have changed the mesh.
    mesh = mhD3DMesh.GetObject();
    if (!mesh) return;
    const HandleLock<D3DMesh> current(mhD3DMesh);
    if (!LoadTexturesToDraw(*mesh)) return;
    FitInstances(*mesh);
    mesh->UpdateShaders();
    if (mesh->mbDeformable) {
        if (SkeletonInstance* skeleton = FindSkeleton()) skeleton->Update();
    }
    if (!shown.Get()) return;
    const bool effects = IsNewRenderingSystem();
    // The effects take the view and projection from the device when the draw pass flushes, before any
    // other scene's camera can be set.
    if (effects) RenderDevice::SetCameraTransforms(camera);
    for (int i = 0; i < mesh->mTriangleSets.GetSize(); ++i) {
        D3DMesh::TriangleSet& set = mesh->mTriangleSets[i];
        const int textureIndex = set.GetDiffuseIndex();
        const bool movie = textureIndex >= 0 && textureIndex < mTextureInstances.GetSize() &&
                           mTextureInstances[textureIndex].mpMoviePlayer &&
                           mTextureInstances[textureIndex].mpMoviePlayer->IsOpen();
        if (effects && !movie && set.GetPassEffect(pass, mesh->mbDeformable)) {
            if (set.IsDrawable() && i < std::ssize(mTriangleSetInstances))
                (void)SubmitTriangleSet(pass, *mesh, set, mTriangleSetInstances[std::size_t(i)], *camera,
                                        context.mWorld);
            continue;
        }
        DrawDirect(pass, *mesh, i, context);
    }
    if (pass == 0) DrawOutline(*mesh, context);
    RenderDevice::SetMirrored(false);
    RenderDevice::SetColorWrite(true);
}

}  // namespace kestrune
