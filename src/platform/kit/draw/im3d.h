#pragma once
// Immediate-mode 3D drawing: transform a few vertices, draw lines between
// them, end. Drawn at once with the camera in its update; lighting and
// texture are off for the lines and restored afterwards.

#include "platform/kit/types.h"

namespace kit
{

struct Im3DVertex
{
    V3 pos;
    RGBA color;
};

// Keeps up to 65536 vertices, placed by `ltm` (null: already in world space).
bool Im3DTransform(const Im3DVertex* vertices, int count, const Matrix* ltm);
// A line between two kept vertices; false for a bad index or no device.
bool Im3DRenderLine(int first, int second);
// Forgets the kept vertices.
void Im3DEnd();

}  // namespace kit
