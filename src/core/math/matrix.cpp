#include "core/math/matrix.h"

#include <bit>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace kestrune {
namespace {

// Our rows are glm's columns: the same floats in the same order, with products written the other way round.
glm::mat4 ToGlm(const Matrix4& matrix) {
    return std::bit_cast<glm::mat4>(matrix);
}

Matrix4 FromGlm(const glm::mat4& matrix) {
    return std::bit_cast<Matrix4>(matrix);
}

glm::vec3 ToGlm(const Vector3& v) {
    return {v.x, v.y, v.z};
}

}  // namespace

Matrix4 Matrix4::FromTransform(const Transform& transform, float scale) {
    const Quaternion& q = transform.mRot;
    glm::mat4 matrix = glm::scale(glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)), glm::vec3(scale));
    matrix[3] = glm::vec4(ToGlm(transform.mTrans), 1.0f);
    return FromGlm(matrix);
}

Matrix4 Matrix4::LookAtRH(const Vector3& eye, const Vector3& target, const Vector3& up) {
    return FromGlm(glm::lookAtRH(ToGlm(eye), ToGlm(target), ToGlm(up)));
}

Matrix4 Matrix4::PerspectiveRH(float width, float height, float nearZ, float farZ) {
    return FromGlm(glm::frustumRH_ZO(-width / 2, width / 2, -height / 2, height / 2, nearZ, farZ));
}

Matrix4 Matrix4::PerspectiveFovRH(float fovY, float aspect, float nearZ, float farZ) {
    return FromGlm(glm::perspectiveRH_ZO(fovY, aspect, nearZ, farZ));
}

Vector3 Matrix4::TransformPoint(const Vector3& point) const {
    const glm::vec4 result = ToGlm(*this) * glm::vec4(ToGlm(point), 1.0f);
    return Vector3{result.x, result.y, result.z} / result.w;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    return FromGlm(ToGlm(b) * ToGlm(a));
}

}  // namespace kestrune
