/*
 * Checks the matrix arithmetic that placements rest on, mostly with a quarter turn whose results
 * can be worked out by hand. A matrix is three axes and a position, and each combining operation
 * either replaces it, acts before it in its own axes, or acts after it in the world's. It also
 * carries a type flag claiming orthonormal axes, which has to be dropped once the axes may have
 * changed.
 */
#include "platform/scene/matrix.h"

#include "platform/scene/tests/scene_expect.h"

#include <gtest/gtest.h>

namespace mv2::scene {
namespace {
using testing::expectNear;

const V3d kUp{0, 1, 0};

// The turn takes right from {1, 0, 0} to {0, 0, -1}; up stays put.
Matrix turnedQuarter() {
    Matrix m = Matrix::rotation(kUp, 90);
    m.pos = {5, 0, 0};
    return m;
}

struct CombineCase {
    const char* name;
    CombineOp op;
    V3d expectedPos;
    V3d expectedRight;
};

TEST(MatrixTest, RotationCombinesInEachOrder) {
    // A frame 10 ft along x, turned a quarter about the vertical: before its own
    // placement it spins in place; after it, it swings round the origin.
    const CombineCase cases[] = {
        {"replace", CombineOp::Replace, {0, 0, 0}, {0, 0, -1}},
        {"pre", CombineOp::Pre, {10, 0, 0}, {0, 0, -1}},
        {"post", CombineOp::Post, {0, 0, -10}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = Matrix::translation({10, 0, 0});
        m.rotate(kUp, 90, c.op);
        expectNear(m.pos, c.expectedPos);
        expectNear(m.right, c.expectedRight);
        expectNear(m.up, kUp);
    }
}

TEST(MatrixTest, TranslationCombinesInEachOrder) {
    // Pre moves along the matrix's own axes (its right is -z); post along the world's.
    const CombineCase cases[] = {
        {"replace", CombineOp::Replace, {1, 0, 0}, {1, 0, 0}},
        {"pre", CombineOp::Pre, {5, 0, -1}, {0, 0, -1}},
        {"post", CombineOp::Post, {6, 0, 0}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = turnedQuarter();
        m.translate({1, 0, 0}, c.op);
        expectNear(m.pos, c.expectedPos);
        expectNear(m.right, c.expectedRight);
    }
}

TEST(MatrixTest, ScaleCombinesAndLosesOrthonormalType) {
    Matrix pre = turnedQuarter();
    // Pre scales the axes and leaves the position alone, while post below scales the position too,
    // from x 5 to x 10.
    pre.scale({2, 2, 2}, CombineOp::Pre);
    expectNear(pre.pos, {5, 0, 0});
    expectNear(pre.right, {0, 0, -2});

    Matrix post = turnedQuarter();
    post.scale({2, 2, 2}, CombineOp::Post);
    expectNear(post.pos, {10, 0, 0});
    EXPECT_EQ(post.type(), 0u);
}

TEST(MatrixTest, TransformPointAndVector) {
    const Matrix m = turnedQuarter();
    // One step along right gives {0, 0, -1}, two along up give {0, 2, 0}, and the position adds
    // {5, 0, 0}. A vector is a direction, so the next line leaves the position out.
    expectNear(transformPoint({1, 2, 0}, m), {5, 2, -1});
    expectNear(transformVector({1, 2, 0}, m), {0, 2, -1});
}

TEST(MatrixTest, UpdateClearsTheType) {
    Matrix m;
    EXPECT_EQ(m.type(), kMatrixTypeOrthonormal);
    // Nothing is measured: the flag goes even though the axes are still those of the identity.
    m.update();
    EXPECT_EQ(m.type(), 0u);
}

TEST(MatrixTest, OrthonormalizeKeepsAtAndSquaresTheAxes) {
    Matrix m;
    m.right = {2, 0.3f, 0};
    m.up = {0.2f, 3, 0.4f};
    m.at = {0, 0.5f, 4};
    // Drops the flag a new matrix starts with, so the last check proves that orthonormalize() set
    // it again.
    m.update();
    m.orthonormalize();
    expectNear(m.at, normalized({0, 0.5f, 4}));
    EXPECT_NEAR(length(m.right), 1, 1e-5);
    EXPECT_NEAR(length(m.up), 1, 1e-5);
    EXPECT_NEAR(dot(m.right, m.up), 0, 1e-5);
    EXPECT_NEAR(dot(m.right, m.at), 0, 1e-5);
    EXPECT_NEAR(dot(m.up, m.at), 0, 1e-5);
    expectNear(cross(m.right, m.up), m.at);  // still right-handed
    EXPECT_EQ(m.type(), kMatrixTypeOrthonormal);
}

TEST(MatrixTest, OrthonormalizeCopesWithUpAlongAt) {
    Matrix m;
    // Up now equals at, so their cross product is zero and cannot supply a right axis; another
    // direction has to be used.
    m.up = {0, 0, 1};
    m.update();
    m.orthonormalize();
    expectNear(m.at, {0, 0, 1});
    EXPECT_NEAR(length(m.right), 1, 1e-5);
    EXPECT_NEAR(dot(m.right, m.at), 0, 1e-5);
}

TEST(MatrixTest, InvertUndoesAGeneralAndARigidPlacement) {
    Matrix general = Matrix::rotation({1, 2, 3}, 37);
    // Uneven scaling after a turn leaves the axes no longer square to each other, so a transposed
    // rotation, enough for the rigid case, would not invert this one.
    general.scale({2, 0.5f, 3}, CombineOp::Post);
    general.translate({4, -5, 6}, CombineOp::Post);
    Matrix rigid = Matrix::rotation({0, 1, 1}, -50);
    rigid.translate({1, 2, 3}, CombineOp::Post);
    for (const Matrix& m : {general, rigid}) {
        const auto inverse = invert(m);
        ASSERT_TRUE(inverse);
        expectNear(multiply(m, *inverse), Matrix::identity());
        expectNear(transformPoint(transformPoint({7, 8, 9}, m), *inverse), {7, 8, 9}, 1e-3f);
    }
}

TEST(MatrixTest, InvertRefusesASingularMatrix) {
    // A zero y scale flattens all heights onto one plane, so the determinant is 0 and no inverse
    // exists.
    Matrix flat = Matrix::scaling({1, 0, 1});
    EXPECT_FALSE(invert(flat));
}

}  // namespace
}  // namespace mv2::scene
