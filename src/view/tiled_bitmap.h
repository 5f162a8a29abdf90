#pragma once
// A BMP shown flat on the screen over everything else (the mouse cursor,
// full-screen pictures). Textures are limited in size, so the image is cut
// into tiles of 256 x 256, each its own texture; a source rectangle picks the
// part of the image and a screen rectangle where it goes, so it can scale.

#include <cstdint>
#include <string>

class TextureManager;
struct ManagedTexture;

// x, y, width, height; in screen pixels or image pixels as the user says.
struct ScreenRect
{
    float x = 0, y = 0, width = 0, height = 0;
};

class TiledBitmap
{
public:
    static constexpr int kMaxTiles = 12;
    static constexpr int kTileSize = 256;

    struct Vertex
    {
        float x, y, z, rhw;
        std::uint32_t colour;
        float u, v;
    };

    struct Tile
    {
        float x = 0, y = 0, usedWidth = 0, usedHeight = 0;  // in the image
        float textureWidth = 0, textureHeight = 0;
        float uL = 0, vT = 0, uR = 0, vB = 0;
        ScreenRect screen;
        bool visible = false;
    };

    // Textures come from `textures` (its device draws); null loads nothing.
    explicit TiledBitmap(TextureManager* textures);
    ~TiledBitmap();
    TiledBitmap(const TiledBitmap&) = delete;
    TiledBitmap& operator=(const TiledBitmap&) = delete;

    // Replaces the image; `flags` go to the texture manager with 2 added (8:
    // black transparent). False (and unloaded) when the file cannot be read or
    // needs more than 12 tiles.
    bool Load(const std::string& name, std::uint32_t flags);
    void SetScreenRect(const ScreenRect& rect);
    // Image pixels to show; the whole image after Load.
    void SetSourceRect(const ScreenRect& rect);
    // Even filter: point sampling; odd: linear. Nothing when not loaded.
    void Draw(int filter);

    bool IsLoaded() const { return loaded_ != 0; }
    int TileCount() const { return tileCount_; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    // Placement is brought up to date first.
    const Tile& TileAt(int i);
    ManagedTexture* TileTexture(int i) const { return textures_[i]; }
    const ScreenRect& SourceRect() const { return source_; }
    const ScreenRect& ScreenRectangle() const { return screen_; }
    float ImageWidth() const { return imageWidth_; }
    float ImageHeight() const { return imageHeight_; }

    float alpha = 1.0f;

private:
    void ReleaseTiles();
    void PlaceTiles();
    void MapPoint(float sx, float sy, float& ox, float& oy) const;

    TextureManager* manager_;
    Vertex vertices_[4];
    std::uint16_t indices_[6] = {0, 3, 2, 0, 1, 3};
    ManagedTexture* textures_[kMaxTiles] = {};
    ScreenRect source_;
    Tile tiles_[kMaxTiles];
    ScreenRect screen_;
    float imageWidth_ = 0, imageHeight_ = 0;
    std::int32_t columns_ = 0, rows_ = 0, tileCount_ = 0;
    std::uint8_t loaded_ = 0;
    std::uint8_t outOfDate_ = 1;
};
