#pragma once
// A raster character set: our own 5 x 7 bitmap font in 8 x 8 cells, drawn
// in a foreground colour on a background colour (a transparent background
// lets the picture show through). Characters outside 32..126 show as '?'.

#include "platform/kit/types.h"

namespace kit
{

struct Charset;

Charset* CharsetCreate(RGBA foreground, RGBA background);
void CharsetDestroy(Charset* charset);
// Cell size in pixels.
void CharsetGetDesc(const Charset* charset, int& width, int& height);
// Draws one line of text with its top-left cell at (x, y) of the current
// raster (the camera's in an update, else the whole frame). False without a device.
bool CharsetPrint(Charset* charset, const char* text, int x, int y);
// The glyph rows of a character (bit 4 = leftmost column), for tests.
const unsigned char* CharsetGlyph(char c);

}  // namespace kit
