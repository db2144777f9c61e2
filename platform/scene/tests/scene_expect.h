/*
 * Compares vectors and matrices component by component within a tolerance, reporting differences
 * without ending the test.
 */
#pragma once

#include "platform/scene/matrix.h"

#include <gtest/gtest.h>

namespace mv2::scene::testing {

inline void expectNear(V3d actual, V3d expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Goes through the vector version for each of the four rows, so one tolerance applies to the axes
// and the position alike.
inline void expectNear(const Matrix& actual, const Matrix& expected, float tolerance = 1e-4f) {
    expectNear(actual.right, expected.right, tolerance);
    expectNear(actual.up, expected.up, tolerance);
    expectNear(actual.at, expected.at, tolerance);
    expectNear(actual.pos, expected.pos, tolerance);
}

}  // namespace mv2::scene::testing
