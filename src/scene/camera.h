// The viewpoint that a camera agent carries. It takes its pose from the agent's node, looking along +Z with
// +Y up, and its optics from the agent's keys. "Field of View" is stated for a 4:3 view: three quarters of it
// is the vertical angle at every aspect, and the horizontal angle is that times the aspect.
//
// The world planes and the view matrix are rebuilt only when the pose or a setting changes, the projection at
// most once per frame number. The visibility tests use the near plane and the four sides, never a far plane.

#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/linked_list.h"
#include "core/math/bounds.h"
#include "core/math/geometry.h"
#include "core/math/matrix.h"
#include "core/symbol.h"
#include "core/weak_ptr.h"
#include "meta/declare.h"
#include "props/key_bindings.h"

namespace kestrune {

class Agent;

class Camera : public WeakPointerID<Camera>, public ListNode<Camera> {
public:
    // Where the view lands, in pixels. The renderer gives its letterboxed viewport while it forces 16:9;
    // otherwise it is the game window's client area.
    struct ScreenArea {
        int mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
        bool mbForced16By9 = false;
    };
    using ScreenAreaHook = std::optional<ScreenArea> (*)();
    // Null restores the game window's client area.
    static void SetScreenAreaHook(ScreenAreaHook hook);
    // None without a game window.
    [[nodiscard]] static std::optional<ScreenArea> GetScreenArea();
    // The game window's client area, whatever the hook says.
    [[nodiscard]] static std::optional<ScreenArea> GetClientArea();

    Camera();
    Camera(const Camera& other);
    Camera& operator=(const Camera&) = delete;
    ~Camera();

    // Binds the camera's keys to the agent and applies their values.
    void AttachToAgent(Agent& agent);
    [[nodiscard]] Agent* GetAgent() const { return mpAgent.Get(); }

    // In radians; nothing without a screen.
    [[nodiscard]] std::optional<std::pair<float, float>> GetFieldOfView() const;
    void SetFieldOfView(float degrees);
    [[nodiscard]] float GetFieldOfViewDegrees() const { return mHFOV; }
    void SetNearClip(float distance);
    void SetFarClip(float distance);
    void SetPushed(bool pushed);
    void SetCullObjects(bool on) { mbCullObjects = on; }
    static void RefreshAllFrustums();

    void UpdateView();
    [[nodiscard]] const Matrix4& GetViewMatrix();
    [[nodiscard]] const Matrix4& GetProjectionMatrix();

    // Of an object with that placement and scale.
    [[nodiscard]] bool IsSphereVisible(const Sphere& sphere, const Transform& transform,
                                       const Vector3& scale);
    // True whatever the box while "Cull Objects" is off.
    [[nodiscard]] bool IsBoxVisible(const BoundingBox& box, const Transform& transform, const Vector3& scale);

    // The last answer of one of the tests and what it was asked, kept by an object that asks each frame.
    struct CullMemo {
        std::uint64_t mView = 0;
        std::array<float, 16> mAsked{};
        bool mbVisible = false;
    };
    // The same tests, answered from the memo when the view and the question are those that it holds, bit
    // for bit: an object that stays where it is in a view that stays asks again for nothing.
    [[nodiscard]] bool IsSphereVisible(const Sphere& sphere, const Transform& transform, const Vector3& scale,
                                       CullMemo& memo);
    [[nodiscard]] bool IsBoxVisible(const BoundingBox& box, const Transform& transform, const Vector3& scale,
                                    CullMemo& memo);
    // Of a point in camera space, between the clip distances and inside the sides.
    [[nodiscard]] bool IsPointInFrustum(const Vector3& point) const;

    struct DepthOfField {
        float mFar, mNear, mFarRamp, mNearRamp;
    };
    [[nodiscard]] DepthOfField GetDepthOfField() const {
        return {mDOFFar, mDOFNear, mDOFFarRamp, mDOFNearRamp};
    }

    // Screen mapping, straight from the node's pose. x and y as fractions of the screen, z the depth; points
    // behind the camera are mirrored through the centre.
    [[nodiscard]] Vector3 WorldToScreen(const Vector3& world) const;
    // The depth is the z coordinate of a world point on the world's Z axis, not a distance.
    [[nodiscard]] Vector3 ScreenToWorld(int x, int y, float depth, bool clamp) const;
    [[nodiscard]] Vector3 ScreenPosToWorldDirection(int x, int y) const;
    // A fifth of the half-width of the view at the point's depth, in world units.
    [[nodiscard]] float GetPixelScale(const Vector3& world) const;
    [[nodiscard]] float GetPixelScaleClamped(const Vector3& world, float maxDepth, float minDepth) const;

    float mHFOV = 60.0f;
    float mNearClip = 0.01f;
    float mFarClip = 200.0f;
    float mDOFNear = 2.0f;
    float mDOFFar = 4.0f;
    float mDOFNearRamp = 1.0f;
    float mDOFFarRamp = 4.0f;
    bool mbDOFEnabled = false;

private:
    friend void Describe(TypeBuilder<Camera>& type);

    enum { kNearPlane, kLeftPlane, kRightPlane, kTopPlane, kBottomPlane, kPlaneCount };

    [[nodiscard]] Transform GetPose() const;
    // In pixels, down the rectangle and across it.
    [[nodiscard]] float GetFocalLength(const ScreenArea& area) const;
    [[nodiscard]] float GetFocalLengthAcross(const ScreenArea& area) const;
    void SetDOFEnabled(bool on) { mbDOFEnabled = on; }
    void SetDOFNear(float value) { mDOFNear = value; }
    void SetDOFFar(float value) { mDOFFar = value; }
    void SetDOFNearRamp(float value) { mDOFNearRamp = value; }
    void SetDOFFarRamp(float value) { mDOFFarRamp = value; }

    WeakPtr<Agent> mpAgent;
    KeyBindings<Camera> mKeys{this};
    bool mbCullObjects = true;
    std::array<Plane, kPlaneCount> mCameraPlanes{};
    std::array<Plane, kPlaneCount> mWorldPlanes{};
    bool mbPushed = false;
    bool mbViewDirty = true;
    // Taken from one count for all cameras whenever the world planes are made, so that no two views share
    // a number.
    std::uint64_t mViewNumber = 0;
    Quaternion mViewRotation;
    Vector3 mViewPosition;
    // The pose of the last UpdateView, and whether it was that of an up-to-date node without a parent.
    Transform mPose;
    bool mbRootPose = false;
    std::optional<int> mProjectionFrame;
    Matrix4 mViewMatrix;
    Matrix4 mProjectionMatrix;
};

KESTRUNE_REFLECT(class, Camera);

// The camera module's key of the vertical field of view, in degrees.
inline constexpr Symbol kFieldOfViewKey{"Field of View"};

}  // namespace kestrune
