// The drawing device: lights and material, and the fog of a draw.
#include "platform/gfx/device.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/detail/device_impl.h"

namespace gfx
{
using detail::ArgbToFloats;
using detail::kRs;

namespace
{
// Keeps the device's lights and hands lights, material and fog to fixed-function GL for each draw.
// The setters store values and raise the state version; GL hears of them when ApplyLighting and
// ApplyFog run during the preparation of a draw. ApplyLighting compares material and lights with
// copies of what GL was last given and sends them when something differs. Placing lights leaves
// the view matrix in GL's model-view slot, so the world matrix must be loaded afterwards.
void ColorToFloats(const ColorF& c, GLfloat out[4])
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}
}  // namespace

bool Device::SetLight(int index, const Light& light)
{
    if (index < 0 || index >= kMaxLights) return false;
    lights_[index] = light;
    // The version goes up even if the light is the same as before.
    ++stateVersion_;
    return true;
}

// With an index out of range, `out` is left untouched.
bool Device::GetLight(int index, Light& out) const
{
    if (index < 0 || index >= kMaxLights) return false;
    out = lights_[index];
    return true;
}

bool Device::LightEnable(int index, bool on)
{
    if (index < 0 || index >= kMaxLights) return false;
    lightOn_[index] = on;
    ++stateVersion_;
    return true;
}

bool Device::IsLightEnabled(int index) const
{
    // The range checks come first so that a bad index is never used to read the array; it simply
    // reports false.
    return index >= 0 && index < kMaxLights && lightOn_[index];
}

// A draw without lighting turns it off and leaves the cached material and lights alone, since GL
// still holds them for the next lit draw.
void Device::ApplyLighting(bool rhw, bool hasDiffuse)
{
    const auto& rs = renderStates_;
    detail::GlCache& cache = impl_->cache;
    // Lighting (screen-space vertices are never lit).
    const bool lit = !rhw && rs[kRs(RenderState::Lighting)] != 0;
    if (lit)
    {
        cache.Enable(detail::GlCache::kLighting, true);
        // While tracking is on, GL ignores material calls for the tracked colour:
        // a former vertex-coloured draw would keep its last colour as our diffuse.
        cache.Enable(detail::GlCache::kColorMaterial, false);
        GLfloat c[4];
        const std::uint32_t ambient = rs[kRs(RenderState::Ambient)];
        const bool specular = rs[kRs(RenderState::SpecularEnable)] != 0;
        const ColorF none{0, 0, 0, 0};
        // Light and material calls make Mesa rebuild its lighting: only what changed goes.
        if (!cache.materialKnown || cache.ambient != ambient || cache.specular != specular ||
            std::memcmp(&cache.material, &material_, sizeof material_))
        {
            ArgbToFloats(ambient, c);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
            ColorToFloats(material_.diffuse, c);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
            ColorToFloats(material_.ambient, c);
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
            // With specular off, black is sent in place of the material's own colour, which
            // removes the highlight without touching material_.
            ColorToFloats(specular ? material_.specular : none, c);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
            ColorToFloats(material_.emissive, c);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
            // GL accepts a shininess from 0 to 128 and refuses anything else, keeping the old
            // value.
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material_.power, 0.0f, 128.0f));
            cache.materialKnown = true;
            cache.ambient = ambient;
            cache.specular = specular;
            cache.material = material_;
        }
        if (hasDiffuse && rs[kRs(RenderState::ColorVertex)])
        {
            // The mode is chosen before tracking is enabled: GL's default mode follows ambient as
            // well as diffuse, and enabling first would overwrite the ambient colour at once.
            glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
            cache.Enable(detail::GlCache::kColorMaterial, true);
            // The draw's vertex colours become GL's diffuse material.
            cache.materialKnown = false;
        }
        const Matrix4 lightView = ViewMatrixForLights();
        // GL stores light positions already transformed to eye space, so a moved view makes them
        // stale even when no light changed. That is why the view matrix is part of the comparison.
        if (cache.lightsKnown && cache.lightSpecular == specular && cache.lightOn == lightOn_ &&
            !std::memcmp(&cache.lightView, &lightView, sizeof lightView) &&
            !std::memcmp(cache.lights.data(), lights_.data(), sizeof lights_))
        {
            // Normalizing is not covered by the comparison above, so it is set on this early way
            // out too.
            cache.Enable(detail::GlCache::kNormalize, rs[kRs(RenderState::NormalizeNormals)] != 0);
            return;
        }
        cache.lightsKnown = true;
        cache.lightSpecular = specular;
        cache.lightOn = lightOn_;
        cache.lightView = lightView;
        cache.lights = lights_;
        // Light positions are given in world space: set them under the view matrix.
        LoadViewMatrix();
        for (int i = 0; i < kMaxLights; ++i)
        {
            const GLenum id = GL_LIGHT0 + i;
            if (!lightOn_[i])
            {
                // The settings of a disabled light are not sent. Enabling it later changes
                // lightOn_, which fails the comparison and sends them then.
                glDisable(id);
                continue;
            }
            const Light& L = lights_[i];
            glEnable(id);
            ColorToFloats(L.diffuse, c);
            glLightfv(id, GL_DIFFUSE, c);
            ColorToFloats(specular ? L.specular : none, c);
            glLightfv(id, GL_SPECULAR, c);
            ColorToFloats(L.ambient, c);
            glLightfv(id, GL_AMBIENT, c);
            if (L.type == LightType::Directional)
            {
                // GL wants the direction towards the light, with w = 0 marking it as infinitely
                // far: a light shining along (0, -1, 0) is given as (0, 1, 0, 0).
                const GLfloat pos[4] = {-L.direction.x, -L.direction.y, -L.direction.z, 0};
                glLightfv(id, GL_POSITION, pos);
                // The same GL light may have been a spot before; 180 degrees removes the leftover
                // cone.
                glLightf(id, GL_SPOT_CUTOFF, 180.0f);
                glLightf(id, GL_CONSTANT_ATTENUATION, 1);
                glLightf(id, GL_LINEAR_ATTENUATION, 0);
                glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
            }
            else
            {
                const GLfloat pos[4] = {L.position.x, L.position.y, L.position.z, 1};
                glLightfv(id, GL_POSITION, pos);
                glLightf(id, GL_CONSTANT_ATTENUATION, L.attenuation0);
                glLightf(id, GL_LINEAR_ATTENUATION, L.attenuation1);
                glLightf(id, GL_QUADRATIC_ATTENUATION, L.attenuation2);
                if (L.type == LightType::Spot)
                {
                    const GLfloat dir[3] = {L.direction.x, L.direction.y, L.direction.z};
                    // Like the position, the spot direction is transformed by the model-view
                    // matrix in force at this call, so it too needs the view alone.
                    glLightfv(id, GL_SPOT_DIRECTION, dir);
                    // phi is the full cone in radians and GL takes half of it in degrees: 1.0
                    // gives about 28.6. Apart from the special value 180, GL accepts 0 to 90.
                    const float cutoff = std::clamp(L.phi * 0.5f * 57.2957795f, 0.0f, 90.0f);
                    glLightf(id, GL_SPOT_CUTOFF, cutoff);
                    glLightf(id, GL_SPOT_EXPONENT, std::clamp(L.falloff, 0.0f, 128.0f));
                }
                else
                {
                    glLightf(id, GL_SPOT_CUTOFF, 180.0f);
                }
            }
        }
        cache.Enable(detail::GlCache::kNormalize, rs[kRs(RenderState::NormalizeNormals)] != 0);
    }
    else
    {
        cache.Enable(detail::GlCache::kLighting, false);
        // Without lighting the vertex colour reaches the pixel directly, so tracking has no use;
        // left on, it would go on changing the material that the cache believes known.
        cache.Enable(detail::GlCache::kColorMaterial, false);
    }
}

// Turns fog on or off for the draw. The switch goes through the cache, but colour, mode and
// distances are sent with every fogged draw.
void Device::ApplyFog(bool rhw)
{
    const auto& rs = renderStates_;
    // Fog: table fog on eye depth; the 2D path never fogs.
    const std::uint32_t fogMode = rs[kRs(RenderState::FogTableMode)];
    if (!rhw && rs[kRs(RenderState::FogEnable)] && fogMode != Fog::None)
    {
        impl_->cache.Enable(detail::GlCache::kFog, true);
        GLfloat c[4];
        ArgbToFloats(rs[kRs(RenderState::FogColor)], c);
        glFogfv(GL_FOG_COLOR, c);
        // A mode that is neither Linear nor Exp is taken as squared exponential; None was ruled
        // out above.
        glFogi(GL_FOG_MODE, fogMode == Fog::Linear ? GL_LINEAR : fogMode == Fog::Exp ? GL_EXP : GL_EXP2);
        // Render states are 32-bit integers, so the float settings are stored as their bit
        // patterns and turned back here.
        glFogf(GL_FOG_START, BitsFloat(rs[kRs(RenderState::FogStart)]));
        glFogf(GL_FOG_END, BitsFloat(rs[kRs(RenderState::FogEnd)]));
        glFogf(GL_FOG_DENSITY, BitsFloat(rs[kRs(RenderState::FogDensity)]));
    }
    else
    {
        impl_->cache.Enable(detail::GlCache::kFog, false);
    }
}

}  // namespace gfx
