#include "scene/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "core/frame_clock.h"
#include "engine/game_window.h"
#include "meta/describe.h"
#include "scene/scene.h"

namespace kestrune {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float k4By3 = 1.3333334f;
constexpr float k16By9 = 1.7777778f;

constexpr Symbol kNearClipKey{"Clip Plane - Near"};
constexpr Symbol kFarClipKey{"Clip Plane - Far"};
constexpr Symbol kCameraPushKey{"Camera Push"};
constexpr Symbol kCullObjectsKey{"Cull Objects"};
constexpr Symbol kDOFEnabledKey{"Depth Of Field Enabled"};
constexpr Symbol kDOFNearKey{"Depth Of Field - Near"};
constexpr Symbol kDOFFarKey{"Depth Of Field - Far"};
constexpr Symbol kDOFNearRampKey{"Depth Of Field Fall Off - Near"};
constexpr Symbol kDOFFarRampKey{"Depth Of Field Fall Off - Far"};

Camera::ScreenAreaHook gScreenAreaHook = nullptr;

LinkedList<Camera>& GetCameras() {
    static LinkedList<Camera> cameras;
    return cameras;
}

std::optional<Camera::ScreenArea> GetWindowArea() {
    GameWindow* window = GameWindow::GetCurrent();
    if (!window || !window->HasWindow()) return std::nullopt;
    const platform::WindowRect rect = window->GetPlatformWindow().GetClientRect();
    return Camera::ScreenArea{rect.mLeft, rect.mTop, rect.mRight, rect.mBottom, false};
}

std::uint64_t gViewNumbers = 0;

// The memo's answer when it holds this question in this view, else the test's, which it then holds.
template <std::size_t N, class Test>
bool Remembered(std::uint64_t view, const std::array<float, N>& asked, Camera::CullMemo& memo, Test test) {
    static_assert(N <= std::tuple_size_v<decltype(memo.mAsked)>);
    if (memo.mView == view && std::memcmp(memo.mAsked.data(), asked.data(), sizeof asked) == 0)
        return memo.mbVisible;
    memo.mView = view;
    std::ranges::copy(asked, memo.mAsked.begin());
    memo.mbVisible = test();
    return memo.mbVisible;
}

Plane Turned(const Plane& plane, const Transform& pose) {
    const Vector3 point = pose * (plane.mNormal * -plane.mOffset);
    const Vector3 normal = pose.mRot * plane.mNormal;
    return {normal, -Dot(normal, point)};
}

}  // namespace

void Describe(TypeBuilder<Camera>& type) {
    type.Member("mpAgent", &Camera::mpAgent)
        .Member("mHFOV", &Camera::mHFOV)
        .Member("mNearClip", &Camera::mNearClip)
        .Member("mFarClip", &Camera::mFarClip)
        .Member("mDOFNear", &Camera::mDOFNear)
        .Member("mDOFFar", &Camera::mDOFFar)
        .Member("mDOFNearRamp", &Camera::mDOFNearRamp)
        .Member("mDOFFarRamp", &Camera::mDOFFarRamp)
        .Member("mbDOFEnabled", &Camera::mbDOFEnabled);
}

void Camera::SetScreenAreaHook(ScreenAreaHook hook) {
    gScreenAreaHook = hook;
}

std::optional<Camera::ScreenArea> Camera::GetClientArea() {
    return GetWindowArea();
}

std::optional<Camera::ScreenArea> Camera::GetScreenArea() {
    return gScreenAreaHook ? gScreenAreaHook() : GetWindowArea();
}

Camera::Camera() {
    GetCameras().PushBack(this);
}

// A copy is bound to no agent and pushed nowhere.
Camera::Camera(const Camera& other)
    : WeakPointerID<Camera>(other),
      mHFOV(other.mHFOV),
      mNearClip(other.mNearClip),
      mFarClip(other.mFarClip),
      mDOFNear(other.mDOFNear),
      mDOFFar(other.mDOFFar),
      mDOFNearRamp(other.mDOFNearRamp),
      mDOFFarRamp(other.mDOFFarRamp),
      mbDOFEnabled(other.mbDOFEnabled),
      mbCullObjects(other.mbCullObjects),
      mCameraPlanes(other.mCameraPlanes) {
    GetCameras().PushBack(this);
}

Camera::~Camera() {
    Agent* agent = mpAgent.Get();
    if (mbPushed && agent && agent->GetScene()) agent->GetScene()->RemoveCamera(this);
    mbPushed = false;
}

void Camera::AttachToAgent(Agent& agent) {
    mpAgent = &agent;
    PropertySet* props = agent.GetProps();
    if (!props) return;
    mKeys.Attach(*props)
        .Bind(kFieldOfViewKey, &Camera::SetFieldOfView)
        .Bind(kNearClipKey, &Camera::SetNearClip)
        .Bind(kFarClipKey, &Camera::SetFarClip)
        .Bind(kCameraPushKey, &Camera::SetPushed)
        .Bind(kCullObjectsKey, &Camera::SetCullObjects)
        .Bind(kDOFEnabledKey, &Camera::SetDOFEnabled)
        .Bind(kDOFNearKey, &Camera::SetDOFNear)
        .Bind(kDOFFarKey, &Camera::SetDOFFar)
        .Bind(kDOFNearRampKey, &Camera::SetDOFNearRamp)
        .Bind(kDOFFarRampKey, &Camera::SetDOFFarRamp)
        .CallAll();
}

std::optional<std::pair<float, float>> Camera::GetFieldOfView() const {
    const std::optional<ScreenArea> area = GetScreenArea();
    if (!area) return std::nullopt;
    const float vertical = mHFOV / k4By3 * kDegreesToRadians;
    const int width = area->mRight - area->mLeft, height = area->mBottom - area->mTop;
    float aspect = k16By9;
    if (!area->mbForced16By9)
        aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
    return std::pair(vertical * aspect, vertical);
}

void Camera::SetFieldOfView(float degrees) {
    mHFOV = degrees;
    const auto angles = GetFieldOfView();
    if (!angles) return;
    const auto [h, v] = *angles;
    // The horizontal angle grows in proportion to the aspect: wider than the projection shows in a view
    // wider than it is tall, narrower in a taller one, and beyond a half turn, which turns the side planes
    // backwards, in a very wide one. So the side planes take what the projection shows where that is wider,
    // and open no further than the camera's own plane.
    const float aspect = v > 0.0f ? h / v : 0.0f;
    const float half = std::min(std::max(h / 2, std::atan(aspect * std::tan(v / 2))), kPi / 2);
    mCameraPlanes[kLeftPlane] = {{-std::cos(half), 0.0f, std::sin(half)}, 0.0f};
    mCameraPlanes[kRightPlane] = {{std::cos(half), 0.0f, std::sin(half)}, 0.0f};
    mCameraPlanes[kTopPlane] = {{0.0f, -std::cos(v / 2), std::sin(v / 2)}, 0.0f};
    mCameraPlanes[kBottomPlane] = {{0.0f, std::cos(v / 2), std::sin(v / 2)}, 0.0f};
    mbViewDirty = true;
}

void Camera::SetNearClip(float distance) {
    mNearClip = distance;
    mCameraPlanes[kNearPlane] = {{0.0f, 0.0f, 1.0f}, -distance};
    mbViewDirty = true;
}

void Camera::SetFarClip(float distance) {
    mFarClip = distance;
    mbViewDirty = true;
}

void Camera::SetPushed(bool pushed) {
    if (pushed == mbPushed) return;
    mbPushed = pushed;
    Agent* agent = mpAgent.Get();
    Scene* scene = agent ? agent->GetScene() : nullptr;
    if (!scene) return;
    pushed ? scene->PushCamera(this) : scene->RemoveCamera(this);
}

void Camera::RefreshAllFrustums() {
    GetCameras().ForEach([](Camera& camera) { camera.SetFieldOfView(camera.mHFOV); });
}

Transform Camera::GetPose() const {
    Agent* agent = mpAgent.Get();
    Node* node = agent ? agent->GetNode() : nullptr;
    if (!node) return {};
    node->UpdateGlobalTransform();
    return node->mGlobalTransform;
}

void Camera::UpdateView() {
    // An up-to-date node without a parent stands where its local placement says: when that is the pose of
    // the last call, bit for bit, the view stays as that call left it.
    const Agent* agent = mpAgent.Get();
    const Node* node = agent ? agent->GetNode() : nullptr;
    const auto rootPose = [node]() -> const Transform* {
        const bool root = node && !node->GetParent() && (node->mFlags & Node::kGlobalTransformValid);
        return root ? &node->mLocalTransform : nullptr;
    };
    const auto same = [](const Transform& a, const Transform& b) {
        return std::memcmp(&a.mRot, &b.mRot, sizeof a.mRot) == 0 &&
               std::memcmp(&a.mTrans, &b.mTrans, sizeof a.mTrans) == 0;
    };
    if (const Transform* local = rootPose(); local && mbRootPose && !mbViewDirty && same(*local, mPose))
        return;
    const Transform pose = GetPose();
    mbRootPose = rootPose() != nullptr;
    mPose = pose;
    const Vector3 moved = pose.mTrans - mViewPosition;
    if (!mbViewDirty && pose.mRot == mViewRotation && Dot(moved, moved) < 1e-8f) return;
    for (int i = 0; i < kPlaneCount; ++i) mWorldPlanes[i] = Turned(mCameraPlanes[i], pose);
    mViewMatrix = Matrix4::LookAtRH(pose.mTrans, pose.mTrans + pose.mRot * Vector3{0.0f, 0.0f, 1.0f},
                                    pose.mRot * Vector3{0.0f, 1.0f, 0.0f});
    mViewRotation = pose.mRot;
    mViewPosition = pose.mTrans;
    mbViewDirty = false;
    mViewNumber = ++gViewNumbers;
}

const Matrix4& Camera::GetViewMatrix() {
    UpdateView();
    return mViewMatrix;
}

const Matrix4& Camera::GetProjectionMatrix() {
    const int frame = GetFrameClock().GetFrameNumber();
    if (mProjectionFrame == frame) return mProjectionMatrix;
    const std::optional<ScreenArea> area = GetScreenArea();
    const float vertical = GetFieldOfView().value_or(std::pair(0.0f, 0.0f)).second;
    // Taken from the angle rather than from the size of the near plane, which a near clip of nothing makes
    // nothing and the projection no number.
    if (area && area->mbForced16By9) {
        mProjectionMatrix = Matrix4::PerspectiveFovRH(vertical, k16By9, mNearClip, mFarClip);
    } else if (area && area->mBottom != area->mTop) {
        const float aspect =
            static_cast<float>(area->mRight - area->mLeft) / static_cast<float>(area->mBottom - area->mTop);
        mProjectionMatrix = Matrix4::PerspectiveFovRH(vertical, aspect, mNearClip, mFarClip);
    }
    mProjectionFrame = frame;
    return mProjectionMatrix;
}

// The centre is scaled per axis and the radius by the largest scale of either sign, so that scaled and
// mirrored objects stay in view.
bool Camera::IsSphereVisible(const Sphere& sphere, const Transform& transform, const Vector3& scale) {
    UpdateView();
    const Vector3 centre = transform * MultiplyComponents(sphere.mCenter, scale);
    const float largest = std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
    const float radius = sphere.mRadius * largest;
    for (const Plane& plane : mWorldPlanes) {
        const float distance = Dot(plane.mNormal, centre) + plane.mOffset;
        if (distance < 0.0f && -distance > radius) return false;
    }
    return true;
}

bool Camera::IsBoxVisible(const BoundingBox& box, const Transform& transform, const Vector3& scale) {
    if (!mbCullObjects) return true;
    UpdateView();
    std::array<Vector3, 8> corners;
    for (int i = 0; i < 8; ++i) {
        corners[i] = MultiplyComponents({(i & 1) ? box.mMax.x : box.mMin.x, (i & 2) ? box.mMax.y : box.mMin.y,
                                         (i & 4) ? box.mMax.z : box.mMin.z},
                                        scale);
    }
    const Transform inverse = transform.Inverse();
    for (const Plane& plane : mWorldPlanes) {
        const Plane local = Turned(plane, inverse);
        if (std::none_of(corners.begin(), corners.end(), [&](const Vector3& corner) {
                return Dot(local.mNormal, corner) + local.mOffset > 0.0f;
            }))
            return false;
    }
    return true;
}

bool Camera::IsSphereVisible(const Sphere& sphere, const Transform& transform, const Vector3& scale,
                             CullMemo& memo) {
    UpdateView();
    const auto& [r, t] = std::tie(transform.mRot, transform.mTrans);
    const std::array asked{sphere.mCenter.x,
                           sphere.mCenter.y,
                           sphere.mCenter.z,
                           sphere.mRadius,
                           r.x,
                           r.y,
                           r.z,
                           r.w,
                           t.x,
                           t.y,
                           t.z,
                           scale.x,
                           scale.y,
                           scale.z};
    return Remembered(mViewNumber, asked, memo, [&] { return IsSphereVisible(sphere, transform, scale); });
}

bool Camera::IsBoxVisible(const BoundingBox& box, const Transform& transform, const Vector3& scale,
                          CullMemo& memo) {
    if (!mbCullObjects) return true;
    UpdateView();
    const auto& [r, t] = std::tie(transform.mRot, transform.mTrans);
    const std::array asked{box.mMin.x, box.mMin.y, box.mMin.z, box.mMax.x, box.mMax.y, box.mMax.z,
                           r.x,        r.y,        r.z,        r.w,        t.x,        t.y,
                           t.z,        scale.x,    scale.y,    scale.z};
    return Remembered(mViewNumber, asked, memo, [&] { return IsBoxVisible(box, transform, scale); });
}

bool Camera::IsPointInFrustum(const Vector3& point) const {
    if (point.z < mNearClip || point.z > mFarClip) return false;
    for (int i = kLeftPlane; i < kPlaneCount; ++i) {
        if (Dot(mCameraPlanes[i].mNormal, point) + mCameraPlanes[i].mOffset < 0.0f) return false;
    }
    return true;
}

float Camera::GetFocalLength(const ScreenArea& area) const {
    const float vertical = GetFieldOfView().value_or(std::pair(0.0f, 0.0f)).second;
    return static_cast<float>(area.mBottom - area.mTop) * 0.5f / std::tan(vertical / 2);
}

// The focal length across, in pixels. A forced picture is 16:9 however the rectangle that shows it is shaped,
// and a window that the desktop gave another shape than the back buffer stretches it: a pixel across then
// covers another angle than a pixel down does.
float Camera::GetFocalLengthAcross(const ScreenArea& area) const {
    const float down = GetFocalLength(area);
    const int width = area.mRight - area.mLeft, height = area.mBottom - area.mTop;
    if (!area.mbForced16By9 || height == 0) return down;
    return down * (static_cast<float>(width) / static_cast<float>(height) / k16By9);
}

Vector3 Camera::WorldToScreen(const Vector3& world) const {
    const std::optional<ScreenArea> area = GetScreenArea();
    if (!area) return {};
    Vector3 c = GetPose().ToLocal(world);
    if (c.z == 0.0f) c.z = -0.000001f;
    const float w = static_cast<float>(area->mRight - area->mLeft);
    const float h = static_cast<float>(area->mBottom - area->mTop);
    // A side of no length has no place but its middle.
    const auto fraction = [&c](float side, float offset, float f) {
        return side != 0.0f ? (side * 0.5f - offset * f / c.z) / side : 0.5f;
    };
    return {fraction(w, c.x, GetFocalLengthAcross(*area)), fraction(h, c.y, GetFocalLength(*area)), c.z};
}

Vector3 Camera::ScreenToWorld(int x, int y, float depth, bool clamp) const {
    const std::optional<ScreenArea> area = GetScreenArea();
    if (!area) return {};
    const int w = area->mRight - area->mLeft, h = area->mBottom - area->mTop;
    if (clamp) {
        x = std::clamp(x - area->mLeft, 0, w);
        y = std::clamp(y - area->mTop, 0, h);
    }
    if (w == 0 || h == 0) return {0.0f, 0.0f, 1.0f};
    const Transform pose = GetPose();
    const float cameraDepth = pose.ToLocal({0.0f, 0.0f, depth}).z;
    const float across = cameraDepth / GetFocalLengthAcross(*area),
                down = cameraDepth / GetFocalLength(*area);
    const Vector3 point{(static_cast<float>(w) * 0.5f - static_cast<float>(x)) * across,
                        (static_cast<float>(h) * 0.5f - static_cast<float>(y)) * down, cameraDepth};
    return pose * point;
}

Vector3 Camera::ScreenPosToWorldDirection(int x, int y) const {
    const std::optional<ScreenArea> area = GetScreenArea();
    if (!area) return {0.0f, 0.0f, 1.0f};
    const int w = area->mRight - area->mLeft, h = area->mBottom - area->mTop;
    if (area->mbForced16By9) {
        x = std::clamp(x - area->mLeft, 0, w);
        y = std::clamp(y - area->mTop, 0, h);
    }
    if (w == 0 || h == 0) return {0.0f, 0.0f, 1.0f};
    const float f = GetFocalLength(*area);
    const Vector3 d = GetPose().mRot * Vector3{(static_cast<float>(w) * 0.5f - static_cast<float>(x)) *
                                                   (f / GetFocalLengthAcross(*area)),
                                               static_cast<float>(h) * 0.5f - static_cast<float>(y), f};
    return d * (1.0f / std::sqrt(Dot(d, d)));
}

float Camera::GetPixelScale(const Vector3& world) const {
    return GetPixelScaleClamped(world, 0.0f, 0.0f);
}

float Camera::GetPixelScaleClamped(const Vector3& world, float maxDepth, float minDepth) const {
    float depth = GetPose().ToLocal(world).z;
    const float sign = depth < 0.0f ? -1.0f : 1.0f, magnitude = std::abs(depth);
    if (maxDepth != 0.0f && maxDepth < magnitude) depth = sign * maxDepth;
    if (minDepth != 0.0f && minDepth > magnitude) depth = sign * minDepth;
    const float horizontal = GetFieldOfView().value_or(std::pair(0.0f, 0.0f)).first;
    return std::tan(horizontal / 2) * depth * 0.2f;
}

}  // namespace kestrune
