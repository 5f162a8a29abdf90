#pragma once
// A fixture for drawing one model of the battle into a read-back frame on the
// kit's device, seen from a chosen eye, and projecting world points to pixels.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gfx/device.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/image.h"
#include "platform/kit/world.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/test_env.h"
#include "view/environment.h"
#include "view/gfx/gfx_fixture.h"
#include "view/gfx/kit_engine_fixture.h"

namespace battlegfx
{
class ClumpFrame : public envgfx::KitEngineTest
{
protected:
    // Units beyond the view distance from the battle's camera are not drawn: a test puts the
    // camera near what it draws, and the camera goes back after the test.
    void SetUp() override { GetEnvironmentCameraPosition(savedCamera_); }
    void TearDown() override
    {
        SetEnvironmentCameraPosition(savedCamera_[0], savedCamera_[1], savedCamera_[2]);
    }
    static void CameraAt(float x, float y, float z) { SetEnvironmentCameraPosition(x, y, z); }

    // The pixel a world point lands on in the last drawn frame; false behind the eye.
    static bool Project(gfx::Vec3 p, float& sx, float& sy)
    {
        const gfx::Matrix4& v = Dev().GetTransform(gfx::Transform::View);
        const gfx::Matrix4& pr = Dev().GetTransform(gfx::Transform::Projection);
        float e[4], c[4];
        const float in[4] = {p.x, p.y, p.z, 1};
        for (int j = 0; j < 4; ++j)
            e[j] = in[0] * v.m[0][j] + in[1] * v.m[1][j] + in[2] * v.m[2][j] + in[3] * v.m[3][j];
        for (int j = 0; j < 4; ++j)
            c[j] = e[0] * pr.m[0][j] + e[1] * pr.m[1][j] + e[2] * pr.m[2][j] + e[3] * pr.m[3][j];
        if (c[3] <= 0) return false;
        sx = (c[0] / c[3] * 0.5f + 0.5f) * 1024.0f;
        sy = (0.5f - c[1] / c[3] * 0.5f) * 768.0f;
        return true;
    }

    // Whether a pixel differs between two frames by more than filtering noise.
    static bool Differs(const gfx::Image& a, const gfx::Image& b, int x, int y)
    {
        const auto* p = a.Pixel(x, y);
        const auto* q = b.Pixel(x, y);
        return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 12;
    }

    // The battle's first tank of a side, or null.
    static soldier* FirstTank(int side)
    {
        for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
            if (s->side == side && s->kind == SOLDIER_VEHICLE && s->get_vehicle()) return s;
        return nullptr;
    }

    // The frame with only this clump drawn on a plain background.
    static gfx::Image Draw(kit::Clump* clump, gfx::Vec3 eye, gfx::Vec3 target)
    {
        gfx::Device& d = Dev();
        d.ResetStates();
        envgfx::SetBattleCamera(d, eye, target);
        d.BeginScene();
        d.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF102030u);
        if (clump) kit::ClumpRender(d, clump);
        d.EndScene();
        gfx::Image img;
        EXPECT_TRUE(d.ReadBack(img));
        return img;
    }

    hbtest::TempWorkDir dir_;

private:
    float savedCamera_[3] = {};
};
}  // namespace battlegfx
