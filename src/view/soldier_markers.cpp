/*
 * Plans and draws the flat squares laid under units: markers, vehicle shadows, blood marks and
 * order arrows. Render gets a MarkerFrame from source_ by way of PlanFromSource, Plan turns it
 * into a list of Drawn squares, and Render draws them in list order, so a later square covers or
 * brightens an earlier one where depth is not tested. Planning also has effects beyond the list:
 * depthPass_ carries the current pass into the Draw methods, and an arc order takes arrows from
 * the arrows_ pool.
 */
#include "view/soldier_markers.h"

#include <cmath>

#include "env/world/vecmath.h"
#include "view/camera.h"
#include "view/effects_draw.h"

namespace
{
constexpr float kThirtyDegrees = 0.5235988f;

// Lies flat with its normal up and is 2.2 units across at scale 1, so a scale of 0.3 gives a
// marker 0.66 units wide.
const EffectVertex kSquare[4] = {
    {-1.1f, 0, -1.1f, 0, 1, 0, 0, 0},
    {1.1f, 0, -1.1f, 0, 1, 0, 1, 0},
    {-1.1f, 0, 1.1f, 0, 1, 0, 0, 1},
    {1.1f, 0, 1.1f, 0, 1, 0, 1, 1},
};

struct Named
{
    const char* name;
    const char* mask;
};
// The position in this table is the texture number used below: 0 to 5 follow from case and side, 9
// to 14 from the order kind, 15 is the shadow and 16 to 21 are the blood variants. Render adds
// light for numbers up to 8, so moving an entry across that limit changes how it blends.
const Named kTextures[22] = {
    {"Mark0", "US_M_0"},
    {"Mark3", "GE_M_0"},
    {"Mark1", "US_M_0"},
    {"Mark4", "GE_M_0"},
    {"Mark2", "US_M_0"},
    {"Mark5", "GE_M_0"},
    {"Mark7", "com_0"},
    {"Mark8", "com_0"},
    {"Mark0", "US_M_2"},
    {"attackArrowTextureYellow", "mkfire"},
    {"ArrowTexturered", "mkassualt"},
    {"ArrowTextureorange", "mkmarch"},
    {"ArrowTextureyellow", "mkcaution"},
    {"attackArrowTexturered", "mkfire"},
    {"ArrowTexturegrey", "mksmoke"},
    {"veh_shadow2", "veh_shadow2mask"},
    {"BMark1", "Blood01"},
    {"BMark2", "Blood02"},
    {"BMark3", "Blood03"},
    {"BMark4", "Blood04"},
    {"BMark5", "Blood05"},
    {"BMark6", "Blood06"},
};

// Scaling comes first so that it stretches the square along its own axes; after the turn it would
// skew a shadow whose two sides differ. The move comes last, or the turn would swing the square
// about the world origin.
gfx::Matrix4 Place(const kit::V3& scale, float heading, const kit::V3& at)
{
    gfx::Matrix4 m, step;
    MatrixScaling(m, scale);
    MatrixRotationY(step, heading);
    MatrixMultiply(m, m, step);
    MatrixTranslation(step, at);
    MatrixMultiply(m, m, step);
    return m;
}
}  // namespace

SoldierDataGraphicsController::SoldierDataGraphicsController() : Renderable(-890, "SoldierMarkers")
{
    for (int i = 0; i < 22; ++i) textures_[i] = ReadEffectTexture(kTextures[i].name, kTextures[i].mask);
}

SoldierDataGraphicsController::~SoldierDataGraphicsController()
{
    for (kit::Texture*& t : textures_) ReleaseEffectTexture(t);
}

// Appends one square for a unit of kind 0 and two, on opposite sides of its position, for other
// kinds. Cases 0 to 2 pick the texture by side: case 2 with side 1 gives 1 + 2 * 2 = 5. Case 16
// takes the blood variant, and other cases are texture numbers already.
void SoldierDataGraphicsController::DrawUnitMarker(const MarkerFrame& f, const MarkerUnit& u, int textureCase,
                                                   float lift, std::vector<Drawn>& out)
{
    const bool standing = u.displayedCondition < 3;
    const int h = f.highlighting && standing && u.side == f.localSide ? u.rank : 0;
    int texture = textureCase;
    if (textureCase >= 0 && textureCase <= 2) texture = (u.side & 1) + 2 * textureCase;
    // A variant outside 0 to 5 falls back to the first blood texture, which keeps the number
    // inside the table.
    if (textureCase == 16) texture = 16 + (u.bloodVariant >= 0 && u.bloodVariant < 6 ? u.bloodVariant : 0);
    kit::V3 o{0, 0, 0}, turned;
    if (standing)
    {
        if (u.rank == 0)
        {
            RotateAboutY(turned, u.at, kThirtyDegrees);
            // Other kinds are offset by their footprint: a footprint[1] of 5 gives (5 + 1) * 0.5 =
            // 3.
            const float k = u.kind == 0 ? 0.7f : (u.footprint[1] + 1.0f) * 0.5f;
            o = {turned.x * k, turned.y * k, turned.z * k};
        }
    }
    else
    {
        // fallDirection counts steps of 30 degrees, so 3 is a quarter turn.
        RotateAboutY(turned, u.at, static_cast<float>(u.fallDirection) * kThirtyDegrees);
        o = {turned.x * u.fallDistance, turned.y * u.fallDistance, turned.z * u.fallDistance};
    }
    kit::V3 scale;
    // The first match wins, so highlighting overrides kind and rank: h = 2 gives scale 20, a
    // square 44 units wide. Otherwise a standing unit of kind 0 and rank 2 gets 0.1 * 2 + 0.3 =
    // 0.5.
    if (h != 0)
        scale = {10.0f * static_cast<float>(h), 1.0f, 10.0f * static_cast<float>(h)};
    else if (u.kind != 0)
        scale = {1.1f, 1.1f, 1.1f};
    else if (!standing)
        scale = {0.7f, 1.0f, 0.7f};
    else if (u.rank != 0)
        scale = {0.1f * static_cast<float>(u.rank) + 0.3f, 1.0f, 0.1f * static_cast<float>(u.rank) + 0.3f};
    else
        scale = {0.3f, 1.0f, 0.3f};
    if (h == 0)
    {
        scale.x *= MarkerScale;
        scale.z *= MarkerScale;
    }
    // The second square mirrors the offset in x and z but reuses centre.y, so both lie at one
    // height.
    const kit::V3 centre{u.position.x + o.x, u.position.y + o.y + lift, u.position.z + o.z};
    out.push_back(Drawn{texture, Place(scale, u.heading, centre), depthPass_});
    if (u.kind != 0)
        out.push_back(
            Drawn{texture, Place(scale, u.heading, kit::V3{u.position.x - o.x, centre.y, u.position.z - o.z}),
                  depthPass_});
}

// Half the footprint on a square 2.2 units across makes the shadow a tenth larger than the
// footprint: 4 units become 4.4.
void SoldierDataGraphicsController::DrawVehicleShadow(const MarkerUnit& u, int texture, float lift,
                                                      std::vector<Drawn>& out)
{
    const kit::V3 at{u.position.x, u.position.y + lift, u.position.z};
    out.push_back(Drawn{texture,
                        Place(kit::V3{0.5f * u.footprint[0], 1.0f, 0.5f * u.footprint[1]}, u.heading, at),
                        depthPass_});
}

// Most kinds append one square at the order's point; kind 3 appends none and builds an arc of pool
// arrows instead, leaving their numbers in arrowNumbers.
void SoldierDataGraphicsController::DrawGroupOrder(const MarkerFrame& f, const MarkerUnit& u,
                                                   std::vector<Drawn>& out)
{
    MarkerOrder order;
    // The tests run in this order because order.kind means something only after groupOrder is set
    // and has succeeded.
    if (!f.groupOrder || !f.groupOrder(u.group, order) || order.kind == -1 || !f.landLoaded) return;
    int texture = -1;
    kit::V3 point = order.point;
    switch (order.kind)
    {
        case 0:
            texture = 10;
            break;
        case 1:
            texture = 11;
            break;
        case 2:
            texture = 12;
            break;
        case 4:
            texture = 14;
            break;
        case 6:
            texture = 9;
            break;
        case 5:
            // A target group that is gone (or a slot out of range) shows the plain fire arrow.
            if (order.targetExists && order.targetGroup >= 0 && order.targetGroup < 280)
            {
                texture = 13;
                point = order.targetCentre;
            }
            else
                texture = 9;
            break;
        case 3:
        {
            // Degrees become radians plus a half turn, brought below a full turn: 270 gives 4.71 +
            // 3.14 = 7.85, then 1.57.
            float facing = order.facingDegrees * 0.017453292f + 3.14159265f;
            while (facing >= 6.2831855f) facing -= 6.2831855f;
            kit::V3 v;
            RotateAboutY(v, kit::V3{0, 0, order.range}, facing);
            const kit::V3 c = order.groupCentre;
            auto onArc = [&](float angle)
            {
                kit::V3 w;
                RotateAboutY(w, v, angle);
                return kit::V3{c.x + w.x, c.y + w.y, c.z + w.z};
            };
            // Each step is 7.5 degrees; four steps to either side make up to eight arrows spanning
            // 60 degrees.
            const float step = 0.25f * kThirtyDegrees;
            arrowCount = 0;
            for (int i = 0; i < 4; ++i)
                for (float sign : {1.0f, -1.0f})
                {
                    if (!arrows_.allocate) break;
                    const int a = arrows_.allocate();
                    // This leaves only the inner loop, so the next step tries again and a full
                    // pool yields fewer arrows.
                    if (a < 0 || a >= OrderArrowPool::kSize) break;  // the pool is full
                    // The arc is drawn blended, not as added light: a free record keeps the
                    // additive flag of its last user.
                    if (arrows_.clearAdditive) arrows_.clearAdditive(a);
                    if (arrows_.setStart) arrows_.setStart(a, onArc(sign * static_cast<float>(i) * step));
                    if (arrows_.setEnd) arrows_.setEnd(a, onArc(sign * static_cast<float>(i + 1) * step));
                    if (arrows_.setColour) arrows_.setColour(a, 0);
                    if (arrows_.build) arrows_.build(a);
                    arrowNumbers[arrowCount++] = a;
                }
            arcShown = arrowCount > 0;
            return;
        }
        default:
            return;
    }
    // The arrow is turned along the line from the group's centre to the point.
    const kit::V3 d{point.x - order.groupCentre.x, point.y - order.groupCentre.y,
                    point.z - order.groupCentre.z};
    out.push_back(Drawn{texture, Place(kit::V3{1.5f, 1.5f, 1.5f}, HeadingOf(d), point), depthPass_});
}

void SoldierDataGraphicsController::Plan(const MarkerFrame& f, std::vector<Drawn>& out)
{
    out.clear();
    if (!f.battleRunning) return;
    // The selection level: the first entry in use; -1 takes the selected soldier's own value.
    int level = 0;
    // A value of -2 hands over to the next level. With soldier -2 and team -1, a selected unit in
    // team 4 gives level 1 and value 4, so units of team 4 count as selected.
    std::int32_t value = f.selectedSoldier;
    if (value == -2)
    {
        level = 1;
        value = f.selectedTeam;
    }
    if (value == -2)
    {
        level = 2;
        value = f.selectedGroup;
    }
    bool anySelection = value != -2;
    if (value == -1)
    {
        // No soldier selected (none yet, or all dead): nothing counts as selected.
        if (f.selectedUnit)
            value = level == 0   ? f.selectedUnit->slot
                    : level == 1 ? f.selectedUnit->team
                                 : f.selectedUnit->group;
        else
            anySelection = false;
    }
    const std::int32_t friendSide = f.selectedUnit ? f.selectedUnit->side : f.localSide;
    bool orderShown = false;
    // Units outdoors go first, those in buildings second, so depthTested changes at most once
    // along the list.
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool inside = pass == 1;
        depthPass_ = inside;
        // Squares indoors are depth tested, and the small lift keeps them from lying level with
        // the floor.
        const float lift = inside ? 0.01f : 0.0f;
        for (const MarkerUnit& u : f.units)
        {
            if (u.outOfPlay || !u.visible || (u.building >= 0) != inside) continue;
            // The shadow is added before the unit's own marker so that it lies beneath, and before
            // the condition test, so fallen vehicles keep it.
            if (!inside && u.kind == 2 && u.withinViewDistance) DrawVehicleShadow(u, 15, lift, out);
            if (u.displayedCondition >= 3)
            {
                if (f.bloodMarks && (inside || u.kind != 2)) DrawUnitMarker(f, u, 16, 0.0f, out);
                continue;
            }
            const std::int32_t mine = level == 0 ? u.slot : level == 1 ? u.team : u.group;
            const bool selected = anySelection && mine == value;
            const bool isFriend = u.side == friendSide;
            if (selected)
            {
                DrawUnitMarker(f, u, f.highlighting ? 6 : 0, lift, out);
                if (!orderShown && !f.orderBeingPlaced)
                {
                    // Set before the call, so the order is looked up once per plan, for the first
                    // selected unit, even when nothing comes of it.
                    orderShown = true;
                    DrawGroupOrder(f, u, out);
                }
            }
            else if (f.highlighting)
            {
                if (isFriend) DrawUnitMarker(f, u, 7, lift, out);
            }
            else if (f.markersForAll)
                DrawUnitMarker(f, u, isFriend ? 2 : 1, lift, out);
        }
    }
}

void SoldierDataGraphicsController::PlanFromSource(std::vector<Drawn>& out)
{
    out.clear();
    if (!source_) return;
    MarkerFrame frame;
    source_(frame);
    Plan(frame, out);
}

void SoldierDataGraphicsController::Render()
{
    gfx::Device* device = EffectDevice();
    if (!device || !source_) return;
    std::vector<Drawn> squares;
    PlanFromSource(squares);
    if (squares.empty()) return;
    EffectStates states(*device);
    states.BeginBlended(gfx::Blend::InvSrcAlpha);
    states.SetAlpha(1.0f);
    // Must agree with the SetDepth call below, since the loop changes the state only when a square
    // differs from it.
    bool depth = false;
    states.SetDepth(false, false);
    for (const Drawn& d : squares)
    {
        // Markers of units inside buildings are depth tested, so walls hide them.
        if (d.depthTested != depth)
        {
            depth = d.depthTested;
            states.SetDepth(depth, depth);
        }
        // Standing markers add light; shadows, blood, fallen men and order arrows cover.
        const bool added = d.texture <= 8;
        device->SetRenderState(gfx::RenderState::DestBlend,
                               added ? gfx::Blend::One : gfx::Blend::InvSrcAlpha);
        device->SetTransform(gfx::Transform::World, d.world);
        SetStageTexture(*device, d.texture >= 0 && d.texture < 22 ? textures_[d.texture] : nullptr);
        device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, kEffectFvf, kSquare, 4, kQuadIndices, 6);
    }
}
