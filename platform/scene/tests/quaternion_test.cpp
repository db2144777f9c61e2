/*
 * Checks quaternions by turning them back into matrices and comparing those, because a quaternion
 * and its negation stand for the same rotation and would differ when compared directly. The
 * expected values come from Matrix::rotation, so both ways of building a rotation must agree on
 * direction and sign.
 */
#include "platform/scene/quaternion.h"

#include "platform/scene/tests/scene_expect.h"

#include <gtest/gtest.h>

namespace mv2::scene {
namespace {
using testing::expectNear;

TEST(QuaternionTest, MatrixRoundTripForRotationsOfEveryQuadrant) {
    // 179 and 181 degrees lie on either side of the half turn, where the real part, the cosine of
    // half the angle, is close to zero and changes sign.
    for (const float degrees : {0.0f, 30.0f, 100.0f, 179.0f, 181.0f, 270.0f}) {
        // The last axis is not of unit length, so both builders must cope with that in the same
        // way.
        for (const V3d axis : {V3d{1, 0, 0}, V3d{0, 1, 0}, V3d{0, 0, 1}, V3d{1, -2, 0.5f}}) {
            const Matrix m = Matrix::rotation(axis, degrees);
            expectNear(Quat::fromMatrix(m).toMatrix(), m);
            expectNear(Quat::fromAxisAngle(axis, degrees).toMatrix(), m);
        }
    }
}

TEST(QuaternionTest, SlerpTurnsAtEvenSpeedAlongTheShortArc) {
    const Quat a = Quat::fromAxisAngle({0, 1, 0}, 0);
    const Quat b = Quat::fromAxisAngle({0, 1, 0}, 90);
    expectNear(slerp(a, b, 0.5f).toMatrix(), Matrix::rotation({0, 1, 0}, 45));
    expectNear(slerp(a, b, 0.25f).toMatrix(), Matrix::rotation({0, 1, 0}, 22.5f));
    // The same end rotation given with the opposite sign still takes the short way.
    const Quat negated{-b.imag, -b.real};
    expectNear(slerp(a, negated, 0.5f).toMatrix(), Matrix::rotation({0, 1, 0}, 45));
    // Rotations too close for the arc formula are blended without dividing by zero.
    const Quat c = Quat::fromAxisAngle({0, 1, 0}, 0.01f);
    expectNear(slerp(a, c, 0.5f).toMatrix(), Matrix::rotation({0, 1, 0}, 0.005f));
}

TEST(QuaternionTest, InterpolateMatrixSlerpsRotationAndLerpsPosition) {
    Matrix from = Matrix::translation({0, 0, 0});
    Matrix to = Matrix::rotation({0, 1, 0}, 90);
    to.pos = {10, 2, 0};
    Matrix expected = Matrix::rotation({0, 1, 0}, 45);
    expected.pos = {5, 1, 0};
    expectNear(interpolateMatrix(from, to, 0.5f), expected);
    // Outside 0 to 1 the nearer end is returned exactly, not extrapolated, hence the comparison
    // without a tolerance.
    EXPECT_EQ(interpolateMatrix(from, to, -1), from);
    EXPECT_EQ(interpolateMatrix(from, to, 2), to);
}

}  // namespace
}  // namespace mv2::scene
