// The group "LuaMath": the geometry of points, lines, planes and directions.

#include <algorithm>
#include <cmath>

#include "api/script_groups.h"
#include "core/math/quaternion.h"
#include "core/math/scalar.h"

namespace kestrune {
namespace {

// MathPointLineDistance(point, a, b) -> the distance from the line through a and b; from a when a is b
int MathPointLineDistance(ScriptCall& call) {
    const Vector3 p = call.Vector(1);
    const Vector3 a = call.Vector(2);
    const Vector3 b = call.Vector(3);
    const Vector3 along = b - a;
    const float lengthSquared = along.LengthSquared();
    if (lengthSquared == 0.0f) return call.Return((a - p).Length());
    return call.Return(std::sqrt(Cross(a - p, along).LengthSquared() / lengthSquared));
}

// MathRayPlaneIntersect(origin, direction, point, normal) -> where the line meets the plane; 0 when parallel
int MathRayPlaneIntersect(ScriptCall& call) {
    const Vector3 origin = call.Vector(1);
    const Vector3 direction = call.Vector(2);
    const Vector3 point = call.Vector(3);
    const Vector3 normal = call.Vector(4);
    const float d = -Dot(normal, point);
    const float k = Dot(normal, direction);
    Vector3 result{};
    if (k != 0.0f) result = origin - direction * ((Dot(normal, origin) + d) / k);
    return call.Return(result);
}

// MathDoRayAndPlaneIntersect(origin, direction, point, normal) -> whether the ray is not parallel to the
// plane
int MathDoRayAndPlaneIntersect(ScriptCall& call) {
    (void)call.Vector(1);
    const Vector3 direction = call.Vector(2);
    (void)call.Vector(3);
    const Vector3 normal = call.Vector(4);
    return call.Return(Dot(normal, direction) != 0.0f);
}

// MathRotateAroundAxis(vector, axis, degrees): the axis is not made unit first
int MathRotateAroundAxis(ScriptCall& call) {
    const Vector3 v = call.Vector(1);
    const Vector3 axis = call.Vector(2);
    const float half = call.Number(3) * kRadiansPerDegree * 0.5f;
    const float s = std::sin(half);
    Quaternion q{axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
    q.Normalize();
    return call.Return(q * v);
}

// MathGetEulars(direction) -> (pitch, yaw, 0) in degrees
int MathGetEulars(ScriptCall& call) {
    Vector3 direction = call.Vector(1);
    const float length = direction.Length();
    if (length >= kTinyLength) direction = direction * (1.0f / length);
    const float yaw = std::atan2(direction.x, direction.z);
    const float pitch = -std::asin(std::clamp(direction.y, -1.0f, 1.0f));
    return call.Return(Vector3{pitch * kDegreesPerRadian, yaw * kDegreesPerRadian, 0.0f});
}

ScriptFunctionEntry gFunctions[] = {
    {"MathPointLineDistance", Bind<MathPointLineDistance>},
    {"MathRayPlaneIntersect", Bind<MathRayPlaneIntersect>},
    {"MathDoRayAndPlaneIntersect", Bind<MathDoRayAndPlaneIntersect>},
    {"MathRotateAroundAxis", Bind<MathRotateAroundAxis>},
    {"MathGetEulars", Bind<MathGetEulars>},
};

}  // namespace

ScriptFunctionGroup gLuaMath{"LuaMath", gFunctions};

}  // namespace kestrune
