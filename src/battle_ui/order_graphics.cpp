/*
 * Draws waypoint orders as coloured arrows taken from the arrow renderer. A set is taken from a
 * fixed pool, given its end point, built once, updated as its points move and then released. Build
 * and Update share Place, which turns the shape into one arrow, five fire segments or eight arc
 * pieces; Build allocates the renderer's arrows and Update reuses the stored indices, so Build has
 * to come first. The fire shape asks the installed sight query again at each placing.
 */
#include "battle_ui/order_graphics.h"

#include <cmath>

#include "battle_ui/order_arrows.h"
#include "env/world/vecmath.h"
#include "scenario/soldier.h"

namespace
{
constexpr std::array<std::int32_t, 4> kFireThresholds{200, 500, 750, 1000};
// Indexed by fire segment, counted from the start of the line: segment i ends at splitPoints[i]
// and begins at the point before it.
constexpr std::int32_t kSegmentColours[OrderGraphicSet::kSegments] = {
    ARROW_GREEN, ARROW_LIGHT_GREEN, ARROW_YELLOW, ARROW_ORANGE, ARROW_BLACK};
// The sight trace answers in terrain cells; this brings its distances to the units of start and
// end, so 10 cells become 25.
constexpr float kTerrainCell = 2.5f;
constexpr float kArcStep = 0.25f * 0.5235988f;  // 7.5 degrees

kit::V3 Along(const kit::V3& from, const kit::V3& d, float part)
{
    return {from.x + d.x * part, from.y + d.y * part, from.z + d.z * part};
}

std::int32_t ShapeColour(std::int32_t shape)
{
    switch (shape)
    {
        case ORDER_SHAPE_ASSAULT:
            return ARROW_RED;
        case ORDER_SHAPE_MARCH:
            return ARROW_ORANGE;
        case ORDER_SHAPE_CAUTION:
            return ARROW_YELLOW;
        case ORDER_SHAPE_SMOKE:
            return ARROW_GREY;
        case ORDER_SHAPE_TARGET:
            return ARROW_TARGET;
        default:
            return ARROW_BLUE;
    }
}

// The four arc points of piece j: A+, B+, A-, B-.
void ArcPoints(const OrderGraphicSet& set, int j, kit::V3 (&out)[4])
{
    const kit::V3 d{set.end.x - set.start.x, set.end.y - set.start.y, set.end.z - set.start.z};
    // Piece j covers one step on either side of the start-to-end line. Piece 0 spans 0 to 7.5
    // degrees and piece 3 spans 22.5 to 30, so neighbours share their end points and the whole arc
    // is 60 degrees wide.
    const float a = static_cast<float>(j) * kArcStep;
    const float b = static_cast<float>(j + 1) * kArcStep;
    const float angles[4] = {a, b, -a, -b};
    for (int k = 0; k < 4; ++k)
    {
        kit::V3 r;
        RotateAboutY(r, d, angles[k]);
        out[k] = {set.start.x + r.x, set.start.y + r.y, set.start.z + r.z};
    }
}
}  // namespace

OrderGraphicSet::OrderGraphicSet()
{
    for (std::int32_t& i : arrowIndex) i = -1;
}

std::int32_t OrderGraphicSet::SplitAttackArrow(std::int32_t t0, std::int32_t t1, std::int32_t t2,
                                               std::int32_t t3, const FireLineQuery* query)
{
    const kit::V3 S = start, E = end;
    const kit::V3 D{E.x - S.x, E.y - S.y, E.z - S.z};
    const float L = std::sqrt(D.x * D.x + D.y * D.y + D.z * D.z);
    auto fill = [this](const kit::V3& p)
    {
        for (kit::V3& s : splitPoints) s = p;
    };
    // Written as a negation so that a NaN length is caught too. Past this point L is used as a
    // divisor.
    if (!(L > 0.0f) || !std::isfinite(L))
    {
        fill(S);
        return kSegments;
    }
    float range = 0.0f, greatest = 0.0f;
    // For a support weapon a single segment covers the whole line and the others have no length.
    // With range 50 and greatest 300, a line of 100 is orange, while lines of 30 or 300 are black.
    if (query && query->supportWeapon && query->supportWeapon(owner, range, greatest))
    {
        fill(S);
        // Within the greatest range only the orange band shows: the black
        // segment ends at E too, rather than running back from E to S.
        if (range > L)
            splitPoints[4] = E;
        else if (greatest > L)
            splitPoints[3] = splitPoints[4] = E;
        else
            splitPoints[4] = E;
        return kSegments;
    }
    std::array<float, 4> t{0, 0, 0, 0};
    bool reached = true;
    if (query && query->trace) reached = query->trace(owner, S, E, {t0, t1, t2, t3}, t);
    const bool blocked = !reached;
    for (float& v : t) v *= kTerrainCell;

    // w is the highest mark that was set. Unset marks below it take the distance of the mark
    // before them, the first one 1.0, so the distances do not fall back to zero midway. For a
    // clear line {0, 20, 0, 0} becomes {1, 20, 0, 0}: green to 1, light green to 20, yellow to the
    // end.
    int w = 0;
    for (int i = 3; i >= 0; --i)
        if (t[i] != 0.0f)
        {
            w = i;
            break;
        }
    if (w != 0 && (!blocked || w <= 2))
        for (int i = 0; i < w; ++i)
            if (t[i] == 0.0f) t[i] = i == 0 ? 1.0f : t[i - 1];

    // acc follows the distance reached so far, and a mark beyond the end is pulled back to it:
    // with L 50 and marks 10, 30, 60 the third becomes 50.
    float acc = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        if (i == 0)
            acc += t[0];
        else if (t[i] != 0.0f)
            acc += t[i] - t[i - 1];
        if (acc > L) t[i] -= acc - L;
    }
    // No mark at all means a clear line: every point sits on the end, which leaves one green
    // arrow.
    if (acc == 0.0f)
    {
        fill(E);
        return kSegments;
    }
    for (int i = 2; i >= 0; --i)
    {
        // On a blocked line mark 2 stays unset, so yellow gets no length and orange runs up to the
        // stop. Marks {10, 0, 0, 40} on a line of 50 give green to 10, orange to 40 and black to
        // the end.
        if (i == 2 && blocked) continue;
        if (t[i] == 0.0f && t[i + 1] != 0.0f) t[i] = t[i + 1];
    }
    float B;
    // The line was stopped before any threshold was passed, so green runs right up to the stop.
    if (blocked && t[0] == 0.0f)
    {
        splitPoints[0] = Along(S, D, t[3] / L);
        B = t[3];
    }
    else
    {
        splitPoints[0] = Along(S, D, t[0] / L);
        B = t[0];
    }
    // B is the distance of the last point placed. A mark that is not beyond it adds an empty
    // segment, except that an unset mark on a clear line jumps to the end.
    for (int i = 1; i <= 3; ++i)
    {
        const float diff = t[i] - B;
        if (diff > 0.0f)
        {
            splitPoints[i] = Along(splitPoints[i - 1], D, diff / L);
            B = t[i];
        }
        else if (t[i] == 0.0f && !blocked)
            splitPoints[i] = E;
        else
            splitPoints[i] = splitPoints[i - 1];
    }
    splitPoints[4] = E;
    return kSegments;
}

OrderGraphicsManager::OrderGraphicsManager(ArrowGraphicsClass& arrows) : arrows_(arrows) {}

OrderGraphicsManager::~OrderGraphicsManager()
{
    for (OrderGraphicSet& s : sets_)
        if (s.inUse) Release(&s);
}

bool OrderGraphicsManager::Owns(const OrderGraphicSet* set) const
{
    return set && set >= sets_ && set < sets_ + kSetCount;
}

OrderGraphicSet* OrderGraphicsManager::Take(const soldier* owner, std::int32_t shape)
{
    if (inUseCount >= kSetCount) return nullptr;
    for (OrderGraphicSet& s : sets_)
    {
        if (s.inUse) continue;
        if (owner) s.start = {owner->position.x, owner->position.y, owner->position.z};
        s.owner = owner;
        s.shape = shape;
        s.inUse = 1;
        ++inUseCount;
        return &s;
    }
    return nullptr;
}

void OrderGraphicsManager::Release(OrderGraphicSet* set)
{
    if (!Owns(set) || !set->inUse) return;
    const int n =
        set->arrowCount < 0
            ? 0
            : (set->arrowCount > OrderGraphicSet::kMaxArrows ? OrderGraphicSet::kMaxArrows : set->arrowCount);
    for (int i = 0; i < n; ++i)
    {
        arrows_.FreeArrow(set->arrowIndex[i]);
        set->arrowIndex[i] = -1;
    }
    set->arrowCount = 0;
    set->inUse = 0;
    --inUseCount;
}

void OrderGraphicsManager::Build(OrderGraphicSet* set)
{
    // A second Build would overwrite the stored indices, and the first arrows could then no longer
    // be freed.
    if (!Owns(set) || !set->inUse || set->arrowCount != 0) return;
    Place(*set, true);
}

void OrderGraphicsManager::Update(OrderGraphicSet* set, float dt)
{
    if (dt == 0.0f || !Owns(set) || !set->inUse) return;
    Place(*set, false);
}

void OrderGraphicsManager::PlaceArrow(OrderGraphicSet& set, int slot, bool allocate, bool alpha,
                                      const kit::V3& from, const kit::V3& to, std::int32_t colour)
{
    if (allocate)
    {
        set.arrowIndex[slot] = arrows_.AllocateArrow();
        // Set at allocation only; later placings leave the flag alone.
        if (alpha)
            if (OrderArrow* a = arrows_.Arrow(set.arrowIndex[slot])) a->additive = 0;
    }
    const std::int32_t index = set.arrowIndex[slot];
    arrows_.SetArrowStart(index, from);
    arrows_.SetArrowEnd(index, to);
    arrows_.SetArrowColour(index, colour);
    arrows_.BuildArrow(index);
}

void OrderGraphicsManager::Place(OrderGraphicSet& set, bool allocate)
{
    switch (set.shape)
    {
        case ORDER_SHAPE_ASSAULT:
        case ORDER_SHAPE_MARCH:
        case ORDER_SHAPE_CAUTION:
        case ORDER_SHAPE_SMOKE:
        case ORDER_SHAPE_DEPLOY:
            PlaceArrow(set, 0, allocate, set.shape == ORDER_SHAPE_SMOKE, set.start, set.end,
                       ShapeColour(set.shape));
            if (allocate) set.arrowCount = 1;
            break;
        case ORDER_SHAPE_TARGET:
            // The target marker lies along z with its middle on the end point, 5 units long,
            // whatever the start is.
            PlaceArrow(set, 0, allocate, true, {set.end.x, set.end.y, set.end.z - 2.5f},
                       {set.end.x, set.end.y, set.end.z + 2.5f}, ARROW_TARGET);
            if (allocate) set.arrowCount = 1;
            break;
        case ORDER_SHAPE_FIRE:
            set.segmentCount = set.SplitAttackArrow(kFireThresholds[0], kFireThresholds[1],
                                                    kFireThresholds[2], kFireThresholds[3], &fireLine_);
            for (int i = set.segmentCount - 1; i >= 0; --i)
                PlaceArrow(set, i, allocate, true, i == 0 ? set.start : set.splitPoints[i - 1],
                           set.splitPoints[i], kSegmentColours[i]);
            if (allocate) set.arrowCount = set.segmentCount;
            break;
        case ORDER_SHAPE_DEFEND:
            // Piece j fills slots 2j and 2j + 1, so the last one uses 6 and 7, which matches the
            // count of 8 below.
            for (int j = 0; j < 4; ++j)
            {
                kit::V3 p[4];
                ArcPoints(set, j, p);
                PlaceArrow(set, 2 * j, allocate, true, p[0], p[1], ARROW_BLUE);
                PlaceArrow(set, 2 * j + 1, allocate, true, p[2], p[3], ARROW_BLUE);
            }
            if (allocate) set.arrowCount = 8;
            break;
        default:
            break;
    }
}
