#pragma once
// A screen picture of up to 1024 x 768 pixels, cut into at most 12 tiles of
// 256 x 256 (the last column and row in power-of-two textures), drawn as
// screen-space quads: SourceRect of the picture stretched onto DestRect.
// Whoever changes DestRect or SourceRect sets TilesDirty. A picture that
// cannot be read gives an unloaded bitmap, which draws nothing.

#include <cstdint>
#include <string>

#include "ui/texture.h"
#include "util/object.h"

namespace HB_Util
{

struct Rect
{
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

class Bitmap : public Object
{
public:
    static const ClassDescriptor ClassInfo;
    const ClassDescriptor* GetClass() const override { return &ClassInfo; }
    static constexpr int kMaxTiles = 12;

    // Flags go to the texture loader with 0x2 added (0x8: black transparent).
    Bitmap(const std::string& name, std::uint32_t flags);
    ~Bitmap() override = default;

    // Even filter: point sampling; odd: linear.
    void Draw(int filter);
    // The screen rectangle (right, bottom exclusive) whose every pixel Draw
    // with this filter would set to the picture's own colour, whatever lay
    // there: the whole DestRect when the picture is drawn at full alpha with
    // point sampling from tiles that are opaque throughout SourceRect. False
    // when any pixel of it could show what lies beneath.
    bool OpaqueRect(int filter, Rect& out) const;

    bool IsLoaded() const { return loaded_; }
    int TileCount() const { return tileCount_; }
    int TilesAcross() const { return tilesAcross_; }
    int TilesDown() const { return tilesDown_; }
    TileSize TileTextureSize(int i) const { return tileSize_[i]; }
    TileRect TileRectangle(int i) const { return tileRect_[i]; }
    Texture* TileTexture(int i) const { return tileTexture_[i].Get(); }

    bool TilesDirty = true;
    float alpha = 1.0f;
    std::int32_t red = 255, green = 255, blue = 255;
    Rect DestRect;
    Rect SourceRect;

private:
    void UpdateTiles();
    void ClipTile(int i);
    void PlaceTile(int i);
    // A picture point on the screen: SourceRect stretched onto DestRect; an
    // empty SourceRect maps everything to (0, 0).
    void ImageToScreen(int x, int y, float& sx, float& sy) const;

    bool loaded_ = false;
    int tilesAcross_ = 0, tilesDown_ = 0, tileCount_ = 0;
    TileSize tileSize_[kMaxTiles];
    TileRect tileRect_[kMaxTiles];
    RefPtr<Texture> tileTexture_[kMaxTiles];
    bool visible_[kMaxTiles] = {};
    float uL_[kMaxTiles] = {}, vT_[kMaxTiles] = {}, uR_[kMaxTiles] = {}, vB_[kMaxTiles] = {};
    float x0_[kMaxTiles] = {}, y0_[kMaxTiles] = {}, x1_[kMaxTiles] = {}, y1_[kMaxTiles] = {};
};

}  // namespace HB_Util
