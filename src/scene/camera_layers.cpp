// The camera layers of a scene, the scene's own and those of the chores that play on it, and the keys of the
// scene agent that reach them.

#include "scene/camera.h"
#include "scene/scene.h"

namespace kestrune {
namespace {

void (*gRaiseFrameSkipCount)(int count) = nullptr;

}  // namespace

void SetFrameSkipHook(void (*raise)(int count)) {
    gRaiseFrameSkipCount = raise;
}

void RaiseFrameSkipCount(int count) {
    if (gRaiseFrameSkipCount) gRaiseFrameSkipCount(count);
}

Camera* Scene::CameraLayer::FirstLive() {
    while (!mCameras.empty()) {
        if (Camera* camera = mCameras.front().Get()) return camera;
        mCameras.erase(mCameras.begin());
    }
    return nullptr;
}

void Scene::CameraLayer::PushCamera(Camera* camera) {
    if (!camera || FirstLive() == camera) return;
    mCameras.insert(mCameras.begin(), WeakPtr<Camera>(camera));
}

void Scene::CameraLayer::RemoveCamera(const Camera* camera) {
    for (auto entry = mCameras.begin(); entry != mCameras.end(); ++entry) {
        if (camera && entry->Get() == camera) {
            mCameras.erase(entry);
            return;
        }
    }
}

void Scene::CameraLayer::SetOnlyCamera(Camera* camera) {
    if (mCameras.size() == 1 && camera && mCameras.front().Get() == camera) return;
    mCameras.clear();
    PushCamera(camera);
}

void Scene::CameraLayer::SetCameraByAgentName(const String& agentName) {
    const AgentInfo* info = mpScene ? mpScene->FindAgentInfo(agentName) : nullptr;
    if (!info) return SetOnlyCamera(nullptr);
    if (Agent* agent = info->mpAgent.Get()) SetOnlyCamera(agent->GetNode()->GetObject<Camera>());
}

Scene::CameraLayer* Scene::AddCameraLayer(const String& name, const void* owner) {
    auto* layer = new CameraLayer;
    layer->mpScene = this;
    layer->mName = name;
    layer->mpOwner = owner;
    mCameraLayers.PushFront(layer);
    return layer;
}

void Scene::RemoveCameraLayer(const String& name, const void* owner) {
    for (CameraLayer& layer : mCameraLayers) {
        if (layer.mName == name && layer.mpOwner == owner) {
            delete &layer;
            RaiseFrameSkipCount(1);
            return;
        }
    }
}

Camera* Scene::GetCamera() {
    for (CameraLayer& layer : mCameraLayers) {
        if (Camera* camera = layer.FirstLive()) return camera;
    }
    return nullptr;
}

Scene::CameraLayer* Scene::GetBaseCameraLayer() const {
    return mCameraLayers.GetTail();
}

void Scene::PushCamera(Camera* camera) {
    if (CameraLayer* base = GetBaseCameraLayer()) base->PushCamera(camera);
}

void Scene::RemoveCamera(const Camera* camera) {
    if (CameraLayer* base = GetBaseCameraLayer()) base->RemoveCamera(camera);
}

void Scene::SetOnlyCamera(Camera* camera) {
    if (CameraLayer* base = GetBaseCameraLayer()) base->SetOnlyCamera(camera);
}

void Scene::SetActiveCamera(const String& value) {
    const std::size_t colon = value.find(':');
    const String layerName = colon == String::npos ? value : String(value.substr(0, colon));
    const String agentName = colon == String::npos ? value : String(value.substr(colon + 1));
    if (layerName.empty()) return;
    const CameraLayer* base = GetBaseCameraLayer();
    mCameraLayers.ForEach([&](CameraLayer& layer) {
        if (&layer == base && agentName.empty()) return;
        if (layer.mName == layerName) layer.SetCameraByAgentName(agentName);
    });
}

void Scene::SetWalkBoxes(const Handle<WalkBoxes>& walkBoxes) {
    mhWalkBoxes = walkBoxes;
    if (mhWalkBoxes.IsCached() && !mhWalkBoxes.IsLoaded() && !mhWalkBoxes.HasLoadFailed())
        (void)mhWalkBoxes.GetObject();
}

}  // namespace kestrune
