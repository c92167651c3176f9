// The group "LuaMath": the geometry of points, lines, planes and directions.

#include <algorithm>
#include <cmath>

#include "api/script_groups.h"
#include "core/math/exact_vector.h"
#include "core/math/scalar.h"

namespace kestrune {
namespace {

// Scripts give vectors of any size, up to the largest floats, whose squares and products the floats do not
// hold, so each function works in doubles and only its result is a float again.
ExactVector3 ExactArgument(const ScriptCall& call, int index) {
    return ToExact(call.Vector(index));
}

// MathPointLineDistance(point, a, b) -> the distance from the line through a and b; from a when a is b
int MathPointLineDistance(ScriptCall& call) {
    const ExactVector3 p = ExactArgument(call, 1);
    const ExactVector3 a = ExactArgument(call, 2);
    const ExactVector3 b = ExactArgument(call, 3);
    const ExactVector3 along = b - a;
    const double lengthSquared = along.LengthSquared();
    if (lengthSquared == 0.0) return call.Return((a - p).Length());
    return call.Return(std::sqrt(Cross(a - p, along).LengthSquared() / lengthSquared));
}

// MathRayPlaneIntersect(origin, direction, point, normal) -> where the line meets the plane; 0 when parallel
int MathRayPlaneIntersect(ScriptCall& call) {
    const ExactVector3 origin = ExactArgument(call, 1);
    const ExactVector3 direction = ExactArgument(call, 2);
    const ExactVector3 point = ExactArgument(call, 3);
    const ExactVector3 normal = ExactArgument(call, 4);
    const double d = -Dot(normal, point);
    const double k = Dot(normal, direction);
    ExactVector3 result;
    if (k != 0.0) result = origin - direction * ((Dot(normal, origin) + d) / k);
    return call.Return(result.ToFloat());
}

// MathDoRayAndPlaneIntersect(origin, direction, point, normal) -> whether the ray is not parallel to the
// plane
int MathDoRayAndPlaneIntersect(ScriptCall& call) {
    (void)call.Vector(1);
    const ExactVector3 direction = ExactArgument(call, 2);
    (void)call.Vector(3);
    const ExactVector3 normal = ExactArgument(call, 4);
    return call.Return(Dot(normal, direction) != 0.0);
}

// MathRotateAroundAxis(vector, axis, degrees): the axis is not made unit first
int MathRotateAroundAxis(ScriptCall& call) {
    const ExactVector3 v = ExactArgument(call, 1);
    const ExactVector3 axis = ExactArgument(call, 2);
    const float half = call.Number(3) * kRadiansPerDegree * 0.5f;
    ExactVector3 u = axis * std::sin(half);
    double w = std::cos(half);
    const double length = std::sqrt(u.LengthSquared() + w * w);
    if (length < kTinyLength) return call.Return(v.ToFloat());
    u = u * (1.0 / length);
    w /= length;
    return call.Return((v * (w * w - Dot(u, u)) + u * (2.0 * Dot(u, v)) + Cross(u, v) * (2.0 * w)).ToFloat());
}

// MathGetEulars(direction) -> (pitch, yaw, 0) in degrees
int MathGetEulars(ScriptCall& call) {
    const ExactVector3 direction = ExactArgument(call, 1);
    const double length = direction.Length();
    const double up = length >= kTinyLength ? direction.y / length : direction.y;
    const double yaw = std::atan2(direction.x, direction.z);
    const double pitch = -std::asin(std::clamp(up, -1.0, 1.0));
    return call.Return(Vector3{static_cast<float>(pitch) * kDegreesPerRadian,
                               static_cast<float>(yaw) * kDegreesPerRadian, 0.0f});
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
