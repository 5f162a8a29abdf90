/*
 * Cuts a bitmap into textures small enough for the device and draws the chosen part of it as flat,
 * alpha-blended quads. Load reads the pixels, fills one tile record and one texture slot per
 * piece, and selects the whole image as source. Changing either rectangle only marks the placement
 * stale; PlaceTiles works out texture coordinates and screen positions when TileAt or Draw next
 * needs them. Draw reuses a single four-vertex quad for the tiles and puts back the device state
 * it saved.
 */
#include "view/tiled_bitmap.h"

#include <algorithm>

#include "platform/gfx/device.h"
#include "platform/sys/diag.h"
#include "view/texture_manager.h"

namespace
{
// Smallest power of two not below v, by doubling from 1: 88 gives 128, and 256 stays 256. Load
// passes only 1 to 256, so the shift cannot overflow.
int Pow2AtLeast(int v)
{
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}
}  // namespace

TiledBitmap::TiledBitmap(TextureManager* textures) : manager_(textures)
{
    // Depth and rhw stay as set here; Draw rewrites only position, colour and texture coordinates.
    // One rhw for all four corners keeps the texture mapping free of perspective.
    for (Vertex& v : vertices_) v = Vertex{0, 0, 0, 2.0f, 0xFFFFFFFFu, 0, 0};
}

TiledBitmap::~TiledBitmap()
{
    ReleaseTiles();
}

void TiledBitmap::ReleaseTiles()
{
    // Makes a second call harmless, as when the destructor runs after a failed Load.
    if (!loaded_) return;
    for (ManagedTexture*& t : textures_)
    {
        if (t && manager_) manager_->Release(t);
        t = nullptr;
    }
    loaded_ = 0;
}

bool TiledBitmap::Load(const std::string& name, std::uint32_t flags)
{
    ReleaseTiles();
    // Zeroed before the first early return, so after a failed load the tile loops run over
    // nothing.
    columns_ = rows_ = tileCount_ = 0;
    std::string path;
    if (!manager_ || !FindFile(name, path)) return false;
    int w = 0, h = 0;
    std::uint32_t* pixels = ReadBmp24(path, true, w, h);
    if (!pixels) return false;
    // Rounded up so that a partial tile counts: 800 x 600 gives 4 columns and 3 rows, exactly the
    // 12 slots.
    const int columns = (w + kTileSize - 1) / kTileSize, rows = (h + kTileSize - 1) / kTileSize;
    // The tile slots are fixed; a larger image is refused before anything is made.
    if (columns * rows > kMaxTiles)
    {
        sys::DebugOut("TiledBitmap: " + name + " needs " + std::to_string(columns * rows) +
                      " tiles, more than 12\n");
        // The pixel buffer belongs to this function once ReadBmp24 succeeds, so each way out from
        // here must free it.
        FreeBmpPixels(pixels);
        return false;
    }
    imageWidth_ = static_cast<float>(w);
    imageHeight_ = static_cast<float>(h);
    // A new image drops any earlier source rectangle, while the screen rectangle is kept.
    source_ = ScreenRect{0, 0, imageWidth_, imageHeight_};
    columns_ = columns;
    rows_ = rows;
    tileCount_ = columns * rows;
    // Image pixels left for the last column and row. An exact multiple of 256 would leave 0, so it
    // counts as a full tile. For 800 x 600 these are 32 and 88.
    const int lastW = w % kTileSize == 0 ? kTileSize : w % kTileSize;
    const int lastH = h % kTileSize == 0 ? kTileSize : h % kTileSize;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            const int i = r * columns + c;
            const bool lastC = c == columns - 1, lastR = r == rows - 1;
            const int usedW = lastC ? lastW : kTileSize, usedH = lastR ? lastH : kTileSize;
            // Only edge tiles get smaller textures, rounded up to a power of two: 88 used rows sit
            // in a 128-high texture, and the rest is padding that PlaceTiles must not show.
            const int texW = lastC ? Pow2AtLeast(lastW) : kTileSize,
                      texH = lastR ? Pow2AtLeast(lastH) : kTileSize;
            Tile& t = tiles_[i];
            t = Tile{};
            t.x = static_cast<float>(c * kTileSize);
            t.y = static_cast<float>(r * kTileSize);
            t.usedWidth = static_cast<float>(usedW);
            t.usedHeight = static_cast<float>(usedH);
            t.textureWidth = static_cast<float>(texW);
            t.textureHeight = static_cast<float>(texH);
            // First pixel of the tile inside the whole image: r * 256 full rows of w pixels, then
            // c * 256 across. With w = 800, row 1 and column 2 start at 204800 + 512 = 205312. The
            // image width is passed on as the row pitch, so no tile is copied out first.
            const std::uint32_t* from = pixels + static_cast<std::size_t>(r) * kTileSize * w + c * kTileSize;
            textures_[i] = manager_->MakeTextureFromArray(from, w, texW, texH, usedW, usedH, flags | 2u);
        }
    FreeBmpPixels(pixels);
    loaded_ = 1;
    outOfDate_ = 1;
    return true;
}

void TiledBitmap::SetScreenRect(const ScreenRect& rect)
{
    screen_ = rect;
    outOfDate_ = 1;
}

void TiledBitmap::SetSourceRect(const ScreenRect& rect)
{
    source_ = rect;
    outOfDate_ = 1;
}

// The index is not checked and must be below TileCount(). For a tile that is not visible, only its
// place and sizes in the image mean anything; its texture coordinates and screen rectangle may be
// from an earlier placement.
const TiledBitmap::Tile& TiledBitmap::TileAt(int i)
{
    if (outOfDate_) PlaceTiles();
    return tiles_[i];
}

// Maps an image point to the screen linearly on each axis. With source x 0, width 640 and screen x
// 100, width 320, image x 256 lands at 100 + 256 / 640 * 320 = 228. The early return avoids
// dividing by an empty source.
void TiledBitmap::MapPoint(float sx, float sy, float& ox, float& oy) const
{
    if (source_.width <= 0 || screen_.width <= 0 || source_.height <= 0)
    {
        ox = oy = 0;
        return;
    }
    ox = screen_.x + (sx - source_.x) / source_.width * screen_.width;
    oy = screen_.y + (sy - source_.y) / source_.height * screen_.height;
}

void TiledBitmap::PlaceTiles()
{
    for (int i = 0; i < tileCount_; ++i)
    {
        Tile& t = tiles_[i];
        const float tileR = t.x + t.usedWidth, tileB = t.y + t.usedHeight;
        // Overlap of the tile with the source rectangle. The outer clamp folds a miss onto a tile
        // edge: for a tile from 256 to 512 and a source from 0 to 100, left and right both become
        // 256 and the width is 0.
        const float left = std::clamp(std::max(t.x, source_.x), t.x, tileR);
        const float right = std::clamp(std::min(tileR, source_.x + source_.width), t.x, tileR);
        const float top = std::clamp(std::max(t.y, source_.y), t.y, tileB);
        const float bottom = std::clamp(std::min(tileB, source_.y + source_.height), t.y, tileB);
        // Overlaps thinner than a tenth of an image pixel are dropped, which also covers the empty
        // ones.
        t.visible = right - left >= 0.1f && bottom - top >= 0.1f;
        if (!t.visible) continue;
        // Divided by the texture's size, not the used size, to stop short of the padding: 88 used
        // rows in a 128-high texture end at 0.6875.
        t.uL = (left - t.x) / t.textureWidth;
        t.uR = (right - t.x) / t.textureWidth;
        t.vT = (top - t.y) / t.textureHeight;
        t.vB = (bottom - t.y) / t.textureHeight;
        float x0, y0, x1, y1;
        // Neighbouring tiles pass the same image coordinate for their common edge, so they meet on
        // the screen at any scale.
        MapPoint(left, top, x0, y0);
        MapPoint(right, bottom, x1, y1);
        t.screen = ScreenRect{x0, y0, x1 - x0, y1 - y0};
    }
    outOfDate_ = 0;
}

void TiledBitmap::Draw(int filter)
{
    if (!loaded_) return;
    gfx::Device* device = manager_ ? manager_->Device() : nullptr;
    if (!device) return;
    using gfx::RenderState;
    using gfx::StageState;
    // State changed below is read first so that the caller gets it back. Culling is the exception:
    // it is not read, and is left at CW afterwards.
    const std::uint32_t minFilter = device->GetTextureStageState(0, StageState::MinFilter);
    const std::uint32_t magFilter = device->GetTextureStageState(0, StageState::MagFilter);
    const std::uint32_t zWrite = device->GetRenderState(RenderState::ZWriteEnable);
    const std::uint32_t zEnable = device->GetRenderState(RenderState::ZEnable);
    const std::uint32_t srcBlend = device->GetRenderState(RenderState::SrcBlend);
    const std::uint32_t destBlend = device->GetRenderState(RenderState::DestBlend);
    const std::uint32_t blend = device->GetRenderState(RenderState::AlphaBlendEnable);
    const std::uint32_t alphaArg1 = device->GetTextureStageState(0, StageState::AlphaArg1);
    const std::uint32_t alphaArg2 = device->GetTextureStageState(0, StageState::AlphaArg2);
    const std::uint32_t alphaOp = device->GetTextureStageState(0, StageState::AlphaOp);
    gfx::Surface* const texture = device->GetTexture(0);

    // Final alpha is the vertex alpha times the texture's, so the fade and the transparent texels
    // work together.
    device->SetTextureStageState(0, StageState::AlphaArg1, gfx::Arg::Diffuse);
    device->SetTextureStageState(0, StageState::AlphaArg2, gfx::Arg::Texture);
    device->SetTextureStageState(0, StageState::AlphaOp, gfx::TexOp::Modulate);
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    device->SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    const std::uint32_t f = (filter & 1) ? gfx::Filter::Linear : gfx::Filter::Point;
    device->SetTextureStageState(0, StageState::MinFilter, f);
    device->SetTextureStageState(0, StageState::MagFilter, f);
    // Without depth test or writes the picture covers what is already drawn and leaves the depth
    // buffer as it was.
    device->SetRenderState(RenderState::ZWriteEnable, 0);
    device->SetRenderState(RenderState::ZEnable, 0);
    device->SetRenderState(RenderState::CullMode, gfx::Cull::None);

    // Clamped so an alpha outside 0..1 cannot wrap the byte.
    const std::uint32_t a = static_cast<std::uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    // Alpha goes in the top byte over white, so only opacity changes: alpha 0.5 gives 127, or
    // 0x7FFFFFFF.
    for (Vertex& v : vertices_) v.colour = (a << 24) | 0x00FFFFFFu;
    if (outOfDate_) PlaceTiles();
    for (int i = 0; i < tileCount_; ++i)
    {
        const Tile& t = tiles_[i];
        if (!t.visible) continue;
        // Under the Direct3D 9 rule, pixel centres lie on whole coordinates for such vertices;
        // moving back half a pixel lines texels up with pixels when unscaled.
        const float x0 = t.screen.x - 0.5f, y0 = t.screen.y - 0.5f;
        const float x1 = x0 + t.screen.width, y1 = y0 + t.screen.height;
        // Corner order is top left, top right, bottom left, bottom right. The index list relies on
        // it: its two triangles share the diagonal from corner 0 to corner 3.
        const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        const float us[4] = {t.uL, t.uR, t.uL, t.uR}, vs[4] = {t.vT, t.vT, t.vB, t.vB};
        for (int k = 0; k < 4; ++k)
        {
            vertices_[k].x = xs[k];
            vertices_[k].y = ys[k];
            vertices_[k].u = us[k];
            vertices_[k].v = vs[k];
        }
        // A tile without a texture must not show whatever was bound before.
        device->SetTexture(0, textures_[i] ? textures_[i]->surface : nullptr);
        device->DrawIndexedPrimitive(gfx::Primitive::TriangleList,
                                     gfx::Fvf::XyzRhw | gfx::Fvf::Diffuse | gfx::Fvf::Tex1, vertices_, 4,
                                     indices_, 6);
    }

    device->SetRenderState(RenderState::CullMode, gfx::Cull::CW);
    device->SetTextureStageState(0, StageState::MinFilter, minFilter);
    device->SetTextureStageState(0, StageState::MagFilter, magFilter);
    device->SetRenderState(RenderState::ZWriteEnable, zWrite);
    device->SetRenderState(RenderState::ZEnable, zEnable);
    device->SetRenderState(RenderState::SrcBlend, srcBlend);
    device->SetRenderState(RenderState::DestBlend, destBlend);
    device->SetRenderState(RenderState::AlphaBlendEnable, blend);
    device->SetTextureStageState(0, StageState::AlphaArg1, alphaArg1);
    device->SetTextureStageState(0, StageState::AlphaArg2, alphaArg2);
    device->SetTextureStageState(0, StageState::AlphaOp, alphaOp);
    // Our tiles may be released before the next draw binds something else.
    device->SetTexture(0, texture);
}
