/*
 * Gives drawing tests one shared device in a known state, and a helper that points a camera at a
 * scene. The first suite creates the device; SetUp then clears the textures, lights and world
 * matrix an earlier test may have left. A test calls SetBattleCamera before drawing to set the
 * view and projection.
 */
#pragma once
// One drawing device for the whole program (offscreen), reset before each test.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/gfx/device.h"

namespace envgfx
{

class DeviceTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The pointer is released from its owner and kept in a static, so later suites find it set
        // and reuse the device.
        if (!device_) device_ = gfx::Device::Create(gfx::DeviceOptions{}).release();
    }
    void SetUp() override
    {
        ASSERT_NE(device_, nullptr);
        device_->ResetStates();
        device_->SetViewport(gfx::Viewport{});
        for (int s = 0; s < gfx::Device::kMaxStages; ++s) device_->SetTexture(s, nullptr);
        for (int i = 0; i < gfx::Device::kMaxLights; ++i) device_->LightEnable(i, false);
        device_->SetTransform(gfx::Transform::World, gfx::Matrix4{});
    }
    static gfx::Device& Dev() { return *device_; }
    static inline gfx::Device* device_ = nullptr;
};

inline gfx::Vec3 Sub(gfx::Vec3 a, gfx::Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline gfx::Vec3 Norm(gfx::Vec3 v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}
inline gfx::Vec3 Cross(gfx::Vec3 a, gfx::Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The battle camera's matrices as the kit builds them: a right-handed frame
// (right = up x at) seen with the screen's right along -right; view window
// 0.7 x 0.525.
inline void SetBattleCamera(gfx::Device& d, gfx::Vec3 eye, gfx::Vec3 target, float farClip = 2000.0f)
{
    const gfx::Vec3 at = Norm(Sub(target, eye));
    // The view must not point straight up or down: the cross product would be zero and Norm would
    // divide by 0.
    const gfx::Vec3 right = Norm(Cross({0, 1, 0}, at));
    const gfx::Vec3 up = Cross(at, right);
    const gfx::Vec3 axes[3] = {{-right.x, -right.y, -right.z}, up, at};
    gfx::Matrix4 v;
    for (int i = 0; i < 3; ++i)
    {
        v.m[0][i] = axes[i].x;
        v.m[1][i] = axes[i].y;
        v.m[2][i] = axes[i].z;
        v.m[3][i] = -(eye.x * axes[i].x + eye.y * axes[i].y + eye.z * axes[i].z);
    }
    d.SetTransform(gfx::Transform::View, v);
    gfx::Matrix4 p;
    const float n = 1.0f, f = farClip;
    p.m[0][0] = 1.0f / 0.7f;
    p.m[1][1] = 1.0f / 0.525f;
    // After the divide by w, depth 1 maps to 0 and farClip to 1, so farClip must be greater than
    // 1.
    p.m[2][2] = f / (f - n);
    p.m[2][3] = 1;
    p.m[3][2] = -n * f / (f - n);
    p.m[3][3] = 0;
    d.SetTransform(gfx::Transform::Projection, p);
}

}  // namespace envgfx
