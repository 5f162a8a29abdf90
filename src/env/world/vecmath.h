#pragma once
// Headings, pitches and matrices of the battlefield. Heading 0 looks along -Z,
// pi/2 along +X, pi along +Z; a positive pitch looks down. Kit matrices are
// rows right, up, at, position; device matrices are 4 x 4 rows with the
// translation in the fourth row (points are row vectors on the left).

#include "platform/gfx/types.h"
#include "platform/kit/types.h"

// Heading of the vector's horizontal part in [0, 2 pi); 0 for a vertical or zero vector.
float HeadingOf(const kit::V3& v);
// Turns the horizontal part by `angle` within the heading convention; keeps y. Out may be in.
void RotateAboutY(kit::V3& out, const kit::V3& in, float angle);
// -atan(y / horizontal length): an upward vector has a negative pitch.
float PitchOf(const kit::V3& v);
// Tilts by `angle` keeping heading and length; positive tilts down. Out may be in.
void RotatePitch(kit::V3& out, const kit::V3& in, float angle);
// Writes the right, up and at rows for a direction; position and flags are kept.
void FacingMatrix(kit::Matrix& out, const kit::V3& direction);

// Fills the shared identity once at start; the functions below also work before it.
void InitIdentityMatrix();
void MatrixIdentity(gfx::Matrix4& out);
void MatrixTranslation(gfx::Matrix4& out, const kit::V3& v);
void MatrixScaling(gfx::Matrix4& out, const kit::V3& v);
void MatrixRotationY(gfx::Matrix4& out, float angle);
void MatrixRotationX(gfx::Matrix4& out, float angle);
// out = a b; out may be a or b.
void MatrixMultiply(gfx::Matrix4& out, const gfx::Matrix4& a, const gfx::Matrix4& b);
void RwMatrixToD3DMatrix(const kit::Matrix& in, gfx::Matrix4& out);
