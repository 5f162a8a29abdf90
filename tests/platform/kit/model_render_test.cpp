// Demo models drawn headless through the kit's world and camera: a skinned
// soldier and a tank with their textures, checked on the read-back frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "demodata/demo_models.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/camera.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/frame.h"
#include "platform/kit/hanim.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"
#include "platform/kit/texture.h"
#include "platform/kit/world.h"
#include "support/test_env.h"

namespace
{

// Screen position of a world point for the camera at the origin looking down -Z,
// view window (0.7, 0.525).
int ScreenX(float x, float z)
{
    return static_cast<int>(std::lround(512 + x / -z / 0.7f * 512));
}
int ScreenY(float y, float z)
{
    return static_cast<int>(std::lround(384 - y / -z / 0.525f * 384));
}

TEST(KitModelRender, DemoSoldierAndTankAppearWithTheirTextures)
{
    hbtest::TempWorkDir dir;
    ASSERT_TRUE(demodata::WriteDemoModels(dir.Path()));
    kit::ImageSetPath("textures\\models\\");

    ASSERT_TRUE(kit::EngineInit());
    ASSERT_TRUE(kit::EngineOpen());
    ASSERT_TRUE(kit::SetVideoMode(0));
    ASSERT_TRUE(kit::EngineStart());
    kit::BBox box;
    kit::BBoxInit(box, {0, 0, 0});
    kit::BBoxAdd(box, {3000, 3000, 3000});
    kit::World* world = kit::WorldCreate(box);
    kit::Camera* camera = kit::CameraCreate();
    kit::Frame* cameraFrame = kit::FrameCreate();
    kit::Matrix* m = kit::FrameGetMatrix(cameraFrame);
    m->right = {-1, 0, 0};
    m->at = {0, 0, -1};
    kit::CameraSetFrame(camera, cameraFrame);
    kit::Raster* raster = kit::RasterCreate(1024, 768, kit::RasterType::Camera);
    kit::Raster* zRaster = kit::RasterCreate(1024, 768, kit::RasterType::ZBuffer);
    kit::CameraSetRaster(camera, raster);
    kit::CameraSetZRaster(camera, zRaster);
    kit::CameraSetViewWindow(camera, {0.7f, 0.525f});
    kit::CameraSetNearClip(camera, 0.5f);
    kit::CameraSetFarClip(camera, 200.0f);
    kit::CameraSetFogDistance(camera, 150.0f);
    ASSERT_TRUE(kit::WorldAddCamera(world, camera));
    kit::Light* ambient = kit::LightCreate(kit::LightType::Ambient);
    kit::LightSetColor(ambient, {0.3f, 0.3f, 0.3f, 1});
    kit::Light* sun = kit::LightCreate(kit::LightType::Directional);
    kit::Frame* sunFrame = kit::FrameCreate();
    kit::FrameRotate(sunFrame, {0, 1, 0}, 180, kit::Combine::Replace);  // shining along -Z, onto the fronts
    kit::LightSetFrame(sun, sunFrame);
    kit::WorldAddLight(world, ambient);
    kit::WorldAddLight(world, sun);

    // The soldier stands 8 units ahead and 2 to the left, facing the camera (+Z).
    kit::Clump* soldier = kit::ReadDffFile("models\\22001.dff");
    ASSERT_NE(soldier, nullptr) << kit::ModelLastError();
    kit::FrameTranslate(soldier->GetFrame(), {-2, -1, -8}, kit::Combine::Replace);
    kit::Hierarchy* h = kit::ClumpFindHierarchy(soldier);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(kit::HierarchyNodeCount(h), demodata::kSoldierNodes);
    for (kit::Atomic* a : soldier->Atomics())
        if (kit::GeometryHasSkin(a->geometry)) kit::AtomicSetHierarchy(a, h);
    // The standing rest (relative index 41; 1 is the crouched one).
    kit::Animation* rest = kit::AnimationReadFile("models\\rifle\\041.anm");
    ASSERT_NE(rest, nullptr);
    ASSERT_TRUE(kit::HierarchySetCurrentAnim(h, rest));
    kit::HierarchySetFlags(h, kit::kHierarchyUpdateModelling | kit::kHierarchyUpdateLTMs);
    kit::HierarchyUpdateMatrices(h);
    // Hide the weapon of the other classes, as the game does with a scaled bone.
    kit::MatrixMultiply(*kit::HierarchyGetMatrix(h, demodata::kSoldierHeavyWeaponNode),
                        kit::MatrixScale({0, 0, 0}),
                        *kit::HierarchyGetMatrix(h, demodata::kSoldierHeavyWeaponNode));
    ASSERT_TRUE(kit::WorldAddClump(world, soldier));

    // The tank 12 to 18 units ahead, 3 to the right.
    kit::Clump* tank = kit::ReadDffFile("models\\vehicle\\8001.dff");
    ASSERT_NE(tank, nullptr) << kit::ModelLastError();
    kit::FrameTranslate(tank->GetFrame(), {3, -1.5f, -15}, kit::Combine::Replace);
    ASSERT_TRUE(kit::WorldAddClump(world, tank));

    auto draw = [&]
    {
        gfx::Image frame;
        EXPECT_TRUE(kit::CameraClear(camera, kit::RGBA{20, 30, 40, 255}, kit::kClearImage | kit::kClearZ));
        EXPECT_TRUE(kit::CameraBeginUpdate(camera));
        kit::WorldRender(world);
        kit::CameraEndUpdate(camera);
        EXPECT_TRUE(kit::GetDevice()->ReadBack(frame));
        return frame;
    };
    const gfx::DeviceStats first = kit::GetDevice()->Stats();
    gfx::Image img = draw();
    // The tank (no hierarchy set: its parts stay put) is drawn from meshes
    // written once; the skinned soldier is streamed. Both look as streamed.
    const gfx::DeviceStats second = kit::GetDevice()->Stats();
    EXPECT_GT(second.meshDraws, first.meshDraws);
    EXPECT_GT(second.meshesMade, first.meshesMade);
    EXPECT_EQ(draw().rgba, img.rgba);
    EXPECT_EQ(kit::GetDevice()->Stats().meshesMade, second.meshesMade) << "a mesh was written again";
    kit::SetModelBuffers(false);
    const gfx::Image streamed = draw();
    kit::SetModelBuffers(true);
    EXPECT_EQ(streamed.rgba, img.rgba) << "the tank drawn from meshes differs from the tank streamed";

    // Distinct colours over a patch: a texture's stripes show, a flat colour would not.
    auto patch = [&](int cx, int cy, int half, std::set<int>& greens, int& redder, int& greener)
    {
        for (int y = cy - half; y <= cy + half; ++y)
            for (int x = cx - half; x <= cx + half; ++x)
            {
                const std::uint8_t* p = img.Pixel(x, y);
                greens.insert(p[1] / 8);
                if (p[0] > p[2] + 30) ++redder;
                if (p[1] > p[0] && p[1] > p[2] + 20) ++greener;
            }
    };
    // Soldier's chest (model (0, 1.25, 0.12)): the olive-drab uniform texture, brown more than green.
    std::set<int> levels;
    int red = 0, green = 0;
    patch(ScreenX(-2, -8), ScreenY(0.25f, -8), 4, levels, red, green);
    EXPECT_GT(red, 25) << "olive-drab wool on the chest (his arms and rifle cross it)";
    EXPECT_GE(levels.size(), 2u) << "uniform texture weave";
    // Face (model y 1.62, under the helmet's brim): the face texture, skin coloured.
    red = green = 0;
    levels.clear();
    patch(ScreenX(-2, -8), ScreenY(0.62f, -8), 2, levels, red, green);
    EXPECT_GT(red, 15) << "face texture on the head";
    // Left of the soldier: background.
    const std::uint8_t* bg = img.Pixel(ScreenX(-3.5f, -8), ScreenY(0.25f, -8));
    EXPECT_EQ(bg[0], 20);
    EXPECT_EQ(bg[2], 40);
    // Tank hull front (model z 3, y 0.9 -> world (3, -0.6, -12)): the hull texture.
    red = green = 0;
    levels.clear();
    patch(ScreenX(3.6f, -12), ScreenY(-0.6f, -12), 15, levels, red, green);
    EXPECT_GT(green, 600) << "hull paint";
    EXPECT_GE(levels.size(), 2u) << "hull texture stripes";
    // Nothing of the tank below its wheels.
    const std::uint8_t* under = img.Pixel(ScreenX(3, -15), ScreenY(-2.2f, -12));
    EXPECT_EQ(under[1], 30);

    if (HasFailure() || std::getenv("HB_KEEP_FRAMES"))
    {
        const char* bin = std::getenv("HB_BINARY_DIR");
        kit::WritePng(std::filesystem::path(bin ? bin : ".") / "kit_models.png", img);
    }
    // A man out of view is not placed nor drawn: the frame and its draws are
    // those without him. One at the edge of the view is drawn.
    auto drawsOf = [&](gfx::Image& frame)
    {
        const std::uint64_t before = kit::GetDevice()->Stats().draws;
        frame = draw();
        return kit::GetDevice()->Stats().draws - before;
    };
    auto placeSoldier = [&](kit::V3 at)
    {
        kit::FrameTranslate(soldier->GetFrame(), at, kit::Combine::Replace);
        kit::HierarchyUpdateMatrices(h);
    };
    kit::WorldRemoveClump(world, soldier);
    gfx::Image without;
    const std::uint64_t drawsWithout = drawsOf(without);
    ASSERT_TRUE(kit::WorldAddClump(world, soldier));
    struct Place
    {
        const char* name;
        kit::V3 at;
        bool seen;
    };
    const Place places[] = {{"far to the left", {-20, -1, -8}, false},
                            {"behind the camera", {0, -1, 8}, false},
                            {"beyond the far clip", {0, -1, -230}, false},
                            {"across the left edge", {-5.6f, -1, -8}, true},
                            {"just past the near clip", {0, -1, -1}, true}};
    for (const Place& p : places)
    {
        SCOPED_TRACE(p.name);
        placeSoldier(p.at);
        gfx::Image frame;
        const std::uint64_t draws = drawsOf(frame);
        if (p.seen)
        {
            EXPECT_GT(draws, drawsWithout);
            EXPECT_NE(frame.rgba, without.rgba);
        }
        else
        {
            EXPECT_EQ(draws, drawsWithout);
            EXPECT_EQ(frame.rgba, without.rgba);
        }
    }

    // Placed so that only his outermost vertices reach into the view, across
    // an edge of it, a man is still drawn: at his own size, at twice and four
    // times it (his bones' matrices stretch; a sphere short of the stretch
    // leaves his helmet out at four), and as a copy whose weights sum to 0.5
    // (each vertex pulled halfway to the origin, here from beyond the far clip).
    kit::Atomic* body = nullptr;
    for (kit::Atomic* a : soldier->Atomics())
        if (kit::GeometryHasSkin(a->geometry)) body = a;
    ASSERT_NE(body, nullptr);
    // `bottom`: the helmet's top over the bottom edge (where y / -z is -0.525),
    // else his right side over the left edge (where x / -z is -0.7); the
    // outermost vertex 3 pixels inside.
    const auto placeAtTheEdge = [&](float scale, bool bottom)
    {
        const kit::V3 start{bottom ? 0.0f : -5.6f, bottom ? -5.0f : -1.0f, -8};
        auto place = [&](kit::V3 at)
        {
            placeSoldier(at);
            kit::FrameScale(soldier->GetFrame(), {scale, scale, scale}, kit::Combine::PreConcat);
            kit::HierarchyUpdateMatrices(h);
        };
        place(start);
        std::vector<kit::V3> pos;
        kit::SkinVertices(body, body->geometry, pos, nullptr);
        const float inside = bottom ? -0.525f + 3.0f / 384.0f * 0.525f : -0.7f + 3.0f / 512.0f * 0.7f;
        float shift = INFINITY;
        for (const kit::V3& p : pos) shift = std::min(shift, inside * -p.z - (bottom ? p.y : p.x));
        ASSERT_TRUE(std::isfinite(shift));
        place({start.x + (bottom ? 0 : shift), start.y + (bottom ? shift : 0), start.z});
    };
    for (const bool bottom : {false, true})
        for (const float scale : {1.0f, 2.0f, 4.0f})
        {
            SCOPED_TRACE(std::string(bottom ? "helmet over the bottom edge" : "side over the left edge") +
                         ", scale " + std::to_string(scale));
            ASSERT_NO_FATAL_FAILURE(placeAtTheEdge(scale, bottom));
            gfx::Image frame;
            EXPECT_GT(drawsOf(frame), drawsWithout);
            EXPECT_NE(frame.rgba, without.rgba) << "nothing of him shows";
        }
    kit::WorldRemoveClump(world, soldier);
    {
        kit::Clump* half = kit::ReadDffFile("models\\22001.dff");
        ASSERT_NE(half, nullptr);
        kit::Hierarchy* hh = kit::ClumpFindHierarchy(half);
        ASSERT_NE(hh, nullptr);
        for (kit::Atomic* a : half->Atomics())
            if (kit::GeometryHasSkin(a->geometry))
            {
                kit::AtomicSetHierarchy(a, hh);
                for (auto& w : a->geometry->skin->weights)
                    for (float& v : w) v *= 0.5f;
            }
        ASSERT_TRUE(kit::HierarchySetCurrentAnim(hh, rest));
        kit::HierarchySetFlags(hh, kit::kHierarchyUpdateModelling | kit::kHierarchyUpdateLTMs);
        kit::FrameTranslate(half->GetFrame(), {0, -2, -260}, kit::Combine::Replace);
        kit::HierarchyUpdateMatrices(hh);
        ASSERT_TRUE(kit::WorldAddClump(world, half));
        gfx::Image frame;
        EXPECT_GT(drawsOf(frame), drawsWithout) << "the copy whose weights sum to 0.5";
        EXPECT_NE(frame.rgba, without.rgba) << "the copy whose weights sum to 0.5";
        kit::WorldRemoveClump(world, half);
        kit::HierarchySetCurrentAnim(hh, nullptr);
        kit::ClumpDestroy(half);
    }
    ASSERT_TRUE(kit::WorldAddClump(world, soldier));

    kit::WorldRemoveClump(world, soldier);
    kit::WorldRemoveClump(world, tank);
    kit::HierarchySetCurrentAnim(h, nullptr);
    kit::AnimationDestroy(rest);
    kit::ClumpDestroy(soldier);
    kit::ClumpDestroy(tank);
    kit::WorldRemoveCamera(world, camera);
    kit::LightDestroy(ambient);
    kit::LightDestroy(sun);
    kit::FrameDestroy(sunFrame);
    kit::WorldDestroy(world);
    kit::CameraDestroy(camera);
    kit::FrameDestroy(cameraFrame);
    kit::RasterDestroy(raster);
    kit::RasterDestroy(zRaster);
    kit::EngineStop();
    kit::EngineClose();
    kit::EngineTerm();
    kit::ImageSetPath("");
    EXPECT_EQ(kit::TextureCount(), 0);
}

}  // namespace
