/*
 * Keeps a fixed pool of ground marks and draws each as one flat textured square. AddHole fills the
 * next free slot and looks up the one after it; slots are freed only together, by Clear. Render
 * draws the active slots while a scenario is running, ahead of the world because of the negative
 * priority.
 */
#include "view/shell_hole.h"

#include "env/world/vecmath.h"
#include "scenario/scenario.h"
#include "util/random.h"
#include "view/effects_draw.h"

ShellHole* TheShellHoles = nullptr;

namespace
{
const EffectVertex kSquare[4] = {
    {-1.1f, 0, -1.1f, 0, 1, 0, 0, 0},
    {1.1f, 0, -1.1f, 0, 1, 0, 1, 0},
    {-1.1f, 0, 1.1f, 0, 1, 0, 0, 1},
    {1.1f, 0, 1.1f, 0, 1, 0, 1, 1},
};
}

ShellHole::ShellHole() : Renderable(-891, "ShellHole")
{
    textures_[0] = ReadEffectTexture("Blast_A", "Blast_A_Mask");
    textures_[1] = ReadEffectTexture("Blast_B", "Blast_B_Mask");
    textures_[2] = ReadEffectTexture("Blast_C", "Blast_C_Mask");
    textures_[3] = ReadEffectTexture("Burn_a", "burn_a_Mask");
    textures_[4] = ReadEffectTexture("Burn_a", "burn_a_Mask");
}

ShellHole::~ShellHole()
{
    // The global is cleared only if it points here, so destroying another pool leaves it alone.
    if (TheShellHoles == this) TheShellHoles = nullptr;
    for (kit::Texture*& t : textures_) ReleaseEffectTexture(t);
}

void ShellHole::Clear()
{
    records = {};
    added = 0;
    next = 0;
}

std::int32_t ShellHole::AddHole(const kit::V3& position, std::int32_t kind, float heading, float size,
                                bool flag)
{
    if (added >= kRecords) return -1;
    const std::int32_t index = next;
    ShellHoleRecord& r = records[index];
    r.position = position;
    // Texture slots 0 and 1 serve unflagged marks, 2 flagged ones, and 3 and 4 flagged marks of
    // kind 2. The random bit picks within a pair.
    if (flag)
        r.texture = kind == 2 ? 3 + (HB_Util::PresentationRand() & 1) : 2;
    else
        r.texture = HB_Util::PresentationRand() & 1;
    r.heading = heading;
    // The factor is 1 / 4.7, and the square is 2.2 wide: size 4.7 gives scale 1 and a mark 2.2
    // across, size 9.4 one of 4.4.
    r.scale = size * 0.21276596f;
    r.active = 1;
    // This was the last free slot, so there is nothing to search for; the count check above now
    // refuses further marks until Clear.
    if (added == kRecords - 1)
        next = 0;
    else
    {
        next = 0;
        while (next < kRecords && records[next].active) ++next;
        if (next >= kRecords) next = 0;
    }
    ++added;
    return index;
}

void ShellHole::Render()
{
    gfx::Device* device = EffectDevice();
    if (!device || added == 0 || !current_scenario || !current_scenario->running) return;
    EffectStates states(*device);
    states.SetDepth(false, false);
    states.BeginBlended(gfx::Blend::InvSrcAlpha);
    states.SetAlpha(1.0f);
    for (const ShellHoleRecord& r : records)
    {
        if (!r.active) continue;
        gfx::Matrix4 world, step;
        // Scale, then turn, then move: the square is centred on its own origin, so moving it
        // earlier would scale and turn its position as well.
        MatrixScaling(world, kit::V3{r.scale, 1.0f, r.scale});
        if (r.heading != 0.0f)
        {
            // The heading goes in multiplied by 57.295776 although the rotation takes radians;
            // kept so that craters lie as they always have.
            MatrixRotationY(step, r.heading * 57.295776f);
            MatrixMultiply(world, world, step);
        }
        MatrixTranslation(step, r.position);
        MatrixMultiply(world, world, step);
        device->SetTransform(gfx::Transform::World, world);
        SetStageTexture(*device, textures_[r.texture]);
        device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, kEffectFvf, kSquare, 4, kQuadIndices, 6);
    }
}
