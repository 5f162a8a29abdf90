#include "platform/kit/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/guards.h"

namespace
{
void ExpectV3(const kit::V3& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(KitFrame, RightHandRuleAndCombineOrders)
{
    kit::Frame* f = kit::FrameCreate();
    kit::FrameRotate(f, {0, 1, 0}, 90, kit::Combine::Replace);
    // +Z turned +90 degrees about +Y is +X.
    ExpectV3(kit::TransformVector(*kit::FrameGetMatrix(f), {0, 0, 1}), 1, 0, 0);
    // Post-concat translation moves in the parent's axes; pre-concat in the frame's own.
    kit::FrameTranslate(f, {0, 0, 5}, kit::Combine::PostConcat);
    ExpectV3(kit::FrameGetLTM(f).pos, 0, 0, 5);
    kit::FrameTranslate(f, {0, 0, 1}, kit::Combine::PreConcat);
    ExpectV3(kit::FrameGetLTM(f).pos, 1, 0, 5);
    // The heading rule of the game: about (0,-1,0) by h + 180 the model's +Z front faces (sin h, 0, -cos h).
    const float h = 30.0f;
    kit::FrameRotate(f, {0, -1, 0}, h + 180.0f, kit::Combine::Replace);
    const float rad = h * 3.14159265f / 180.0f;
    ExpectV3(kit::TransformVector(*kit::FrameGetMatrix(f), {0, 0, 1}), std::sin(rad), 0, -std::cos(rad));
    ExpectV3(kit::FrameGetLTM(f).pos, 0, 0, 0);  // replace drops the translation
    kit::Matrix m;
    m.pos = {1, 2, 3};
    kit::FrameTransform(f, m, kit::Combine::Replace);
    ExpectV3(kit::FrameGetLTM(f).right, 1, 0, 0);
    ExpectV3(kit::FrameGetLTM(f).pos, 1, 2, 3);
    kit::FrameDestroy(f);
}

TEST(KitFrame, ChildFollowsItsParent)
{
    const int before = kit::FrameCount();
    kit::Frame* root = kit::FrameCreate();
    kit::Frame* child = kit::FrameCreate();
    kit::Frame* grandchild = kit::FrameCreate();
    ASSERT_TRUE(kit::FrameAddChild(root, child));
    ASSERT_TRUE(kit::FrameAddChild(child, grandchild));
    EXPECT_FALSE(kit::FrameAddChild(grandchild, root));  // no cycles
    EXPECT_FALSE(kit::FrameAddChild(root, root));
    kit::FrameTranslate(child, {0, 0, 2}, kit::Combine::Replace);
    kit::FrameTranslate(grandchild, {1, 0, 0}, kit::Combine::Replace);
    ExpectV3(kit::FrameGetLTM(grandchild).pos, 1, 0, 2);
    kit::FrameRotate(root, {0, 1, 0}, 90, kit::Combine::Replace);
    kit::FrameTranslate(root, {10, 0, 0}, kit::Combine::PostConcat);
    // Child (0,0,2) under a root turned 90 about Y is at (2,0,0) + 10.
    ExpectV3(kit::FrameGetLTM(child).pos, 12, 0, 0);
    ExpectV3(kit::FrameGetLTM(grandchild).pos, 12, 0, -1);
    ExpectV3(kit::FrameGetLTM(grandchild).at, 1, 0, 0);
    EXPECT_EQ(kit::FrameGetRoot(grandchild), root);

    std::string order;
    kit::Frame* second = kit::FrameCreate();
    kit::FrameAddChild(root, second);
    kit::FrameWalkDepthFirst(root,
                             [&](kit::Frame* f) {
                                 order += f == child ? 'c' : f == grandchild ? 'g' : f == second ? 's' : '?';
                             });
    EXPECT_EQ(order, "cgs");
    kit::FrameDestroyHierarchy(root);
    EXPECT_EQ(kit::FrameCount(), before);
}

TEST(KitFrame, ExtensionsAreBuiltAndFreedWithEveryFrame)
{
    // Extensions must come before any frame exists; this test's own leave with it.
    int built = 0, freed = 0;
    ASSERT_TRUE(kit::ResetFrameRegistry());
    hbtest::OnExit reset([] { kit::ResetFrameRegistry(); });
    const std::int32_t offset = kit::RegisterFrameExtension(
        0x1FF, sizeof(char*),
        [&built](void* block, kit::Frame*)
        {
            ++built;
            *static_cast<char**>(block) = nullptr;
        },
        [&freed](void* block, kit::Frame*)
        {
            ++freed;
            delete[] * static_cast<char**>(block);
        });
    ASSERT_GE(offset, 0);
    kit::Frame* f = kit::FrameCreate();
    auto** name = static_cast<char**>(kit::FrameExtension(f, offset, sizeof(char*)));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(*name, nullptr);
    *name = new char[4]{'a', 'b', 'c', 0};
    EXPECT_EQ(kit::FrameExtension(f, offset, 4096), nullptr);
    EXPECT_EQ(kit::RegisterFrameExtension(0x200, 4, nullptr, nullptr), -1);  // frames exist now
    kit::FrameDestroy(f);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(kit::RegisterFrameStream(0x1FF, {}));
    EXPECT_NE(kit::FindFrameStream(0x1FF), nullptr);
    EXPECT_EQ(kit::FindFrameStream(0x123), nullptr);

    // Refused while a frame lives; afterwards frames carry no extension block.
    kit::Frame* g = kit::FrameCreate();
    EXPECT_FALSE(kit::ResetFrameRegistry());
    EXPECT_NE(kit::FindFrameStream(0x1FF), nullptr);
    kit::FrameDestroy(g);
    EXPECT_EQ(freed, 2);
    ASSERT_TRUE(kit::ResetFrameRegistry());
    EXPECT_EQ(kit::FindFrameStream(0x1FF), nullptr);
    g = kit::FrameCreate();
    EXPECT_EQ(kit::FrameExtension(g, offset, sizeof(char*)), nullptr);
    kit::FrameDestroy(g);
    EXPECT_EQ(built, 2);
}

}  // namespace

namespace
{
TEST(KitTypes, BoxesSpheresAndInverse)
{
    const kit::V3 pts[3] = {{-1, 0, 0}, {3, 2, 0}, {1, 1, 4}};
    kit::BBox box;
    kit::BBoxInit(box, pts[0]);
    kit::BBoxAdd(box, pts[1]);
    kit::BBoxAdd(box, pts[2]);
    ExpectV3(box.inf, -1, 0, 0);
    ExpectV3(box.sup, 3, 2, 4);
    const kit::Sphere s = kit::SphereOfPoints(pts, 3);
    ExpectV3(s.center, 1, 1, 2);
    for (const auto& p : pts) EXPECT_LE(kit::Length(kit::Sub(p, s.center)), s.radius + 1e-5f);
    EXPECT_EQ(kit::SphereOfPoints(nullptr, 0).radius, 0.0f);

    kit::Matrix m = kit::MatrixRotation({1, 2, 3}, 40);
    kit::MatrixMultiply(m, m, kit::MatrixTranslation({4, -5, 6}));
    const kit::Matrix inv = kit::MatrixInvert(m);
    const kit::V3 p{0.5f, 7, -2};
    const kit::V3 back = kit::TransformPoint(inv, kit::TransformPoint(m, p));
    ExpectV3(back, p.x, p.y, p.z, 1e-4f);
}
}  // namespace
