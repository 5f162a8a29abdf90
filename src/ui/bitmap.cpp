/*
 * Cuts a picture into tiles of at most 256 x 256 pixels when it is built, and later draws those
 * tiles as one stretched rectangle. The constructor fixes each tile's texture size, picture
 * rectangle and texture. Draw recomputes screen corners and texture coordinates through
 * UpdateTiles only while TilesDirty is set, so a rectangle changed without the flag keeps its old
 * placement. OpaqueRect works from the rectangles and tiles alone, so it answers correctly even
 * before the next update.
 */
#include "ui/bitmap.h"

#include <algorithm>

#include "ui/draw2d.h"

namespace HB_Util
{

const ClassDescriptor Bitmap::ClassInfo{&Object::ClassInfo, "Bitmap"};

namespace
{
// Starts at 1, so zero or a negative v gives 1; 88 gives 128 and 256 stays 256. The bound stops
// the shift before it would overflow int.
int Pow2AtLeast(int v)
{
    int p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
}
}  // namespace

Bitmap::Bitmap(const std::string& name, std::uint32_t flags)
{
    std::int32_t w = 0, h = 0;
    if (!Texture::GetImageSize(name, w, h)) return;
    // Set before the size is checked: a picture refused below still counts as loaded, but its
    // tileCount_ stays 0, so Draw loops over nothing and OpaqueRect returns false.
    loaded_ = true;
    DestRect = SourceRect = Rect{0, 0, w, h};
    // Rounds up so that a partial column or row gets its own tile: 800 x 600 gives 4 across and 3
    // down, just the 12 allowed.
    tilesAcross_ = (w + 255) / 256;
    tilesDown_ = (h + 255) / 256;
    // The loader never gives more than 1024 x 768; a larger count is refused.
    if (tilesAcross_ * tilesDown_ > kMaxTiles || w <= 0 || h <= 0)
    {
        tilesAcross_ = tilesDown_ = 0;
        return;
    }
    tileCount_ = tilesAcross_ * tilesDown_;
    // A remainder of 0 means the last column is a full 256 pixels, not an empty one. For 800 x
    // 600, lw is 32 and lh is 88.
    const int lw = w % 256 == 0 ? 256 : w % 256;
    const int lh = h % 256 == 0 ? 256 : h % 256;
    for (int r = 0; r < tilesDown_; ++r)
        for (int c = 0; c < tilesAcross_; ++c)
        {
            const int i = c + tilesAcross_ * r;
            const bool lastC = c == tilesAcross_ - 1, lastR = r == tilesDown_ - 1;
            // The texture may be larger than the piece it holds: 88 rows go into a texture 128
            // high, while tileRect_ keeps the real 88.
            tileSize_[i] = TileSize{lastC ? Pow2AtLeast(lw) : 256, lastR ? Pow2AtLeast(lh) : 256};
            tileRect_[i] =
                TileRect{256 * c, 256 * r, 256 * c + (lastC ? lw : 256), 256 * r + (lastR ? lh : 256)};
            tileTexture_[i] =
                Texture::LoadTile(name, tileSize_[i], tileRect_[i], flags | TextureFlags::Plain);
        }
}

// Works out which part of tile i SourceRect shows, as fractions of its texture. Clamping to the
// tile makes a tile outside SourceRect collapse to zero width or height, which hides it.
void Bitmap::ClipTile(int i)
{
    const TileRect& t = tileRect_[i];
    const int a = std::clamp(SourceRect.left, t.x0, t.x1), b = std::clamp(SourceRect.right, t.x0, t.x1);
    const int c = std::clamp(SourceRect.top, t.y0, t.y1), d = std::clamp(SourceRect.bottom, t.y0, t.y1);
    visible_[i] = b - a > 0 && d - c > 0;
    if (!visible_[i]) return;
    // Divides by the texture's size, not the tile's: the bottom of an 88-row tile in a 128-high
    // texture is 88 / 128 = 0.6875, which keeps the padding out of the picture.
    const float tw = static_cast<float>(tileSize_[i].width), th = static_cast<float>(tileSize_[i].height);
    uL_[i] = static_cast<float>(a - t.x0) / tw;
    uR_[i] = static_cast<float>(b - t.x0) / tw;
    vT_[i] = static_cast<float>(c - t.y0) / th;
    vB_[i] = static_cast<float>(d - t.y0) / th;
}

// Repeats the clamping of ClipTile, and must stay in step with it, or the corners would no longer
// match the texture coordinates.
void Bitmap::PlaceTile(int i)
{
    const TileRect& t = tileRect_[i];
    const int a = std::clamp(SourceRect.left, t.x0, t.x1), b = std::clamp(SourceRect.right, t.x0, t.x1);
    const int c = std::clamp(SourceRect.top, t.y0, t.y1), d = std::clamp(SourceRect.bottom, t.y0, t.y1);
    if (b - a <= 0 || d - c <= 0)
    {
        visible_[i] = false;
        return;
    }
    ImageToScreen(a, c, x0_[i], y0_[i]);
    ImageToScreen(b, d, x1_[i], y1_[i]);
}

void Bitmap::ImageToScreen(int x, int y, float& sx, float& sy) const
{
    const int sw = SourceRect.right - SourceRect.left, sh = SourceRect.bottom - SourceRect.top;
    if (sw <= 0 || sh <= 0)
    {
        sx = sy = 0;
        return;
    }
    // With SourceRect 0 to 800 and DestRect 0 to 1600, x = 256 lands on 512. Neighbouring tiles
    // pass the same x for their shared edge and so get the same float, which leaves no gap between
    // them.
    sx = static_cast<float>(x - SourceRect.left) / static_cast<float>(sw) *
             static_cast<float>(DestRect.right - DestRect.left) +
         static_cast<float>(DestRect.left);
    sy = static_cast<float>(y - SourceRect.top) / static_cast<float>(sh) *
             static_cast<float>(DestRect.bottom - DestRect.top) +
         static_cast<float>(DestRect.top);
}

void Bitmap::UpdateTiles()
{
    for (int i = 0; i < tileCount_; ++i)
    {
        ClipTile(i);
        PlaceTile(i);
    }
    TilesDirty = false;
}

bool Bitmap::OpaqueRect(int filter, Rect& out) const
{
    // Linear filtering blends the tiles' edges with the texels beyond them.
    if (!loaded_ || tileCount_ == 0 || (filter & 1) || !(alpha >= 1.0f)) return false;
    // Tiles are stored row by row, so the last one's x1 and y1 are the picture's width and height.
    const TileRect& last = tileRect_[tileCount_ - 1];
    // Draw covers DestRect only where SourceRect lies inside the picture.
    if (SourceRect.left < 0 || SourceRect.top < 0 || SourceRect.right > last.x1 ||
        SourceRect.bottom > last.y1 || SourceRect.right <= SourceRect.left ||
        SourceRect.bottom <= SourceRect.top || DestRect.right <= DestRect.left ||
        DestRect.bottom <= DestRect.top)
        return false;
    for (int i = 0; i < tileCount_; ++i)
    {
        const TileRect& t = tileRect_[i];
        // Edges are exclusive: a tile that only touches SourceRect is not used, and its
        // transparency does not matter.
        const bool used = SourceRect.left < t.x1 && t.x0 < SourceRect.right && SourceRect.top < t.y1 &&
                          t.y0 < SourceRect.bottom;
        if (used && !(tileTexture_[i] && tileTexture_[i]->opaque && tileTexture_[i]->surface)) return false;
    }
    out = DestRect;
    return true;
}

void Bitmap::Draw(int filter)
{
    if (!loaded_) return;
    gfx::Device* device = HB_UI::InterfaceDevice();
    if (!device) return;
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    // Truncates, so 0.5 gives 127 and anything below 1 gives at most 254, which keeps blending on.
    const auto alphaByte = static_cast<std::uint32_t>(a * 255.0f);
    // Blended at alpha 0 (a fade that has ended) the picture changes no pixel.
    if (alphaByte == 0) return;
    using gfx::RenderState;
    using gfx::StageState;
    // Must be made before the first state is changed. False is enough because no colour stage
    // state is set here.
    HB_UI::Saved2DStates saved(*device, false);
    device->SetTextureStageState(0, StageState::AlphaArg1, gfx::Arg::Diffuse);
    device->SetTextureStageState(0, StageState::AlphaArg2, gfx::Arg::Texture);
    device->SetTextureStageState(0, StageState::AlphaOp, gfx::TexOp::Modulate);
    device->SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    device->SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    const std::uint32_t f = (filter & 1) ? gfx::Filter::Linear : gfx::Filter::Point;
    device->SetTextureStageState(0, StageState::MinFilter, f);
    device->SetTextureStageState(0, StageState::MagFilter, f);
    device->SetRenderState(RenderState::ZWriteEnable, 0);
    device->SetRenderState(RenderState::ZEnable, 0);
    device->SetRenderState(RenderState::CullMode, gfx::Cull::None);

    const std::uint32_t colour = (alphaByte << 24) | ((static_cast<std::uint32_t>(red) & 0xFF) << 16) |
                                 ((static_cast<std::uint32_t>(green) & 0xFF) << 8) |
                                 (static_cast<std::uint32_t>(blue) & 0xFF);
    if (TilesDirty) UpdateTiles();
    for (int i = 0; i < tileCount_; ++i)
    {
        if (!visible_[i] || !tileTexture_[i]) continue;
        // An opaque tile at full alpha blends to itself: drawn without blending,
        // the rasteriser need not read the pixels beneath.
        const bool opaque =
            alphaByte == 255 && (tileTexture_[i]->opaque ||
                                 !(tileTexture_[i]->flags &
                                   (TextureFlags::ColorKey | TextureFlags::Mask | TextureFlags::WhiteAlpha)));
        // Set for each tile, since opaque and transparent tiles can be mixed in one picture.
        device->SetRenderState(RenderState::AlphaBlendEnable, opaque ? 0 : 1);
        // Corners go in the order DrawQuad2D expects. The half-pixel shift is the same for all
        // four, so the size is kept and neighbours still meet.
        const HB_UI::Vertex2D v[4] = {{x0_[i] - 0.5f, y0_[i] - 0.5f, 0, 2, colour, uL_[i], vT_[i]},
                                      {x1_[i] - 0.5f, y0_[i] - 0.5f, 0, 2, colour, uR_[i], vT_[i]},
                                      {x0_[i] - 0.5f, y1_[i] - 0.5f, 0, 2, colour, uL_[i], vB_[i]},
                                      {x1_[i] - 0.5f, y1_[i] - 0.5f, 0, 2, colour, uR_[i], vB_[i]}};
        HB_UI::DrawQuad2D(*device, tileTexture_[i]->surface.get(), v);
    }
}

}  // namespace HB_Util
