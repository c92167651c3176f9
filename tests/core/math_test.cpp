#include "core/math/matrix.h"
#include "core/math/packing.h"
#include "core/math/polar.h"
#include "core/range.h"
#include "support/math_matchers.h"

namespace kestrune {
namespace {

template <class Visitor>
void ForEachRotation(Visitor visit) {
    for (float x = -180; x <= 180; x += 30) {
        for (float y = -90; y <= 90; y += 15) {
            for (float z = -180; z <= 180; z += 45)
                visit(Quaternion::FromEuler(Vector3{x, y, z} * kRadiansPerDegree));
        }
    }
}

TEST(Quaternion, EveryFormConvertsBackEvenAtThePoles) {
    ForEachRotation([](const Quaternion& q) {
        ASSERT_THAT(Quaternion::FromEuler(q.GetEuler()), IsSameRotation(q));
        const auto [axis, angle] = q.GetAxisAngle();
        ASSERT_THAT(Quaternion::FromAxisAngle(axis, angle), IsSameRotation(q, 2e-3f));
        Quaternion fromVector;
        fromVector.SetRotationVector(q.GetRotationVector());
        ASSERT_THAT(fromVector, IsSameRotation(q, 2e-3f));
        ASSERT_THAT(Quaternion::Unpack32(q.Pack32()), IsSameRotation(q, 0.012f));
    });
}

TEST(Quaternion, DirectionsAndInterpolation) {
    Quaternion q;
    const Vector3 direction = Vector3{1, 2, -2} / 3;
    q.SetFromDirection(direction);
    q.SetFromDirection({0, 0, 2});
    EXPECT_THAT(q * Vector3::kUnitZ, IsNear(direction));

    const Quaternion quarter = Quaternion::FromEuler({0, kPi / 2, 0});
    EXPECT_THAT(quarter * Vector3::kUnitZ, IsNear(Vector3::kUnitX));
    EXPECT_THAT(Quaternion().Slerp(-quarter, 1 / 3.0f),
                IsSameRotation(Quaternion::FromEuler({0, kPi / 6, 0})));
    EXPECT_THAT(quarter.Slerp(-quarter, 0.5f), IsSameRotation(quarter));
    EXPECT_EQ((Quaternion{0, 0, 0, 0}.Normalized()), Quaternion());
}

TEST(Quaternion, RoundingBeyondOneIsNoNaN) {
    EXPECT_EQ((Quaternion{0, 0, 0, 1.0000001f}.GetAxisAngle().mAngle), 0.0f);
    EXPECT_FALSE(Quaternion::AxesAgree({}, {0, 1.0000001f, 0, 0}));
    const Quaternion tenDegrees = Quaternion::FromEuler({0, 10 * kRadiansPerDegree, 0});
    EXPECT_TRUE(Quaternion::AxesAgreeWithin({}, tenDegrees, 700));
    EXPECT_FALSE(Quaternion::AxesAgreeWithin({}, tenDegrees, 600));
}

TEST(Transform, AgreesWithItsMatrix) {
    const Transform parent{Quaternion::FromEuler({0, kPi / 2, 0}), {10, 0, 0}};
    const Transform child{Quaternion::FromEuler({0.3f, 0.2f, 0.1f}), {1, 2, 3}};
    const Vector3 point{4, 5, 6};
    EXPECT_THAT(Matrix4::FromTransform(parent, 2).TransformPoint({0, 1, 1}), IsNear({12, 2, 0}));
    EXPECT_THAT((Matrix4::FromTransform(child) * Matrix4::FromTransform(parent)).TransformPoint(point),
                IsNear(parent * child * point));
    EXPECT_THAT(child.Inverse() * (child * point), IsNear(point));
}

TEST(Polar, ElevationChangesSignOnTheWayBack) {
    Polar polar;
    polar.SetFromVector3({3, 4, 0});
    EXPECT_THAT(polar.GetVector3(), IsNear({3, -4, 0}));
}

TEST(Color, PacksNormalisesAndClamps) {
    EXPECT_EQ((Color{1, 0.5f, 0, 1}.Pack()), 0xFF007FFF);
    EXPECT_EQ((Color{2, NAN, 0, 1}.Pack()), 0xFF0000FE);

    Color color{2, 1, 0, 3};
    color.Normalize();
    EXPECT_EQ(color, (Color{1, 0.5f, 0, 1}));

    EXPECT_EQ(Color::NTSCExcess(1, 1, 1), 0.0f);
    for (Color loud : {Color{1, 1, 0}, Color{0, 0, 1}}) {
        EXPECT_NE(Color::NTSCExcess(loud.r, loud.g, loud.b), 0.0f);
        loud.NTSCClamp();
        EXPECT_EQ(Color::NTSCExcess(loud.r, loud.g, loud.b), 0.0f);
    }
    // A grey too bright for the signal has no saturation to lower, and stays as it is rather than become
    // a colour of no number.
    Color grey{2, 2, 2, 0.5f};
    EXPECT_NE(Color::NTSCExcess(grey.r, grey.g, grey.b), 0.0f);
    grey.NTSCClamp();
    EXPECT_EQ(grey, (Color{2, 2, 2, 0.5f}));
}

TEST(Packing, BitLayouts) {
    const Vector3 max{1, 2, 4};
    EXPECT_EQ(max.Pack32({}, max), 0xFFFFFFFF);
    EXPECT_EQ((Vector3{0, 2, 0}.Pack32({}, max)), 0x7FFu << 10);
    EXPECT_EQ((Vector3{1, 1, 4}.Pack24({}, max)), 0xFF7FFFu);
    EXPECT_EQ(max.Pack24({}, {1, 0, 4}), 0xFF00FFu);
    EXPECT_EQ(max.Pack24({}, {0, 2, 4}), 0xFFFF00u);
    EXPECT_EQ((Vector2{1, 1}.Pack32({}, {2, 2})), 0x7FFF7FFFu);
    EXPECT_EQ(Vector3::Unpack32(0x7FF << 10, {}, max), (Vector3{0, 2, 0}));
    EXPECT_EQ(Vector3::Unpack24(0xFF0000, {}, max), (Vector3{0, 0, 4}));
    EXPECT_EQ(Vector2::Unpack32(0xFFFF, {1, 1}, {2, 2}), (Vector2{2, 1}));

    EXPECT_EQ((Quaternion{0, 0, 0, -1}.Pack32()), 0u);
    EXPECT_THAT(Quaternion::Unpack32(2047 << 3), IsSameRotation({0, 1, 0, 0}));
    EXPECT_THAT(Quaternion::Unpack32(260100u << 14 | 2047 << 3 | 4).GetVectorPart(), IsNear({0, 0, -1}));
}

TEST(Packing, Scalars) {
    EXPECT_EQ(QuantizeFloat(0.5f, 8, 1, 0), 127u);
    EXPECT_EQ(QuantizeFloat(2, 31, 0, 1), 0x7FFFFFFFu);
    EXPECT_EQ(QuantizeFloat(NAN, 8, 0, 1), 0u);
    EXPECT_EQ(QuantizeFloat(1, 8, 1, 1), 0u);
    EXPECT_EQ(DequantizeFloat(0x1FF, 8, 3, 1), 3.0f);
    EXPECT_EQ(DequantizeFloat(1, 0, 1, 3), 1.0f);
    EXPECT_EQ(FixedToFloat(0xFE80, 8), -1.5f);
}

TEST(Random, RepeatsForASeedAndCoversARange) {
    Random::Seed(7);
    const int first = Random::Next();
    TRange<float> seen{3, 3};
    for (int i = 0; i < 200000; ++i) {
        const float value = TRange<float>{2, 4}.Random();
        seen = {Min(seen.min, value), Max(seen.max, value)};
    }
    EXPECT_EQ(seen, (TRange<float>{2, 4}));
    Random::Seed(7);
    EXPECT_EQ(Random::Next(), first);
}

}  // namespace
}  // namespace kestrune
