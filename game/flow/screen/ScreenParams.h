#pragma once
// What every screen of the front end and the HUD gives a picture's renderer: its
// texture by name, its colour and the screen base it is laid out on.
#include <cstdint>

#include "engine/core/StringHash.h"
#include "platform/math/Vector.h"

namespace plat {
namespace gpu {
class BaseTexture;
}
}  // namespace plat

namespace vd {
namespace gfx {
class CRenderManager;
class CRenderer;
}  // namespace gfx
namespace obj {
class CGameObjectManager;
}

namespace screen {

// The device texture of a texture the render manager knows (loaded table, then
// queued); null when it is unknown or not made yet. `known`, when given, tells the
// two apart: a queued texture is made by the render thread within a few frames.
plat::gpu::BaseTexture* FindTexture(const gfx::CRenderManager& render, const CStringHash& name,
                                    bool* known = nullptr);
// The same through the program's render manager; null without one.
plat::gpu::BaseTexture* FindTexture(const char* name);

// "gTexDiffuse" from the named texture once it is made; false (the renderer keeps
// its look) while it is not.
bool ShowTexture(gfx::CRenderer& renderer, const gfx::CRenderManager& render,
                 const CStringHash& name, bool* known = nullptr);

// The technique of a picture's alignment word in the front end's files: "left",
// "center" or "right" give "TechGUIAlignLeft", "TechGUIAlignCenter" or
// "TechGUIAlignRight"; any other word null.
const char* AlignmentTechnique(const char* alignment);

// "gColor" (four floats).
void SetColour(gfx::CRenderer& renderer, const plat::Vec4& colour);

// The screen size the pictures are placed and scaled against: "gBaseWidth",
// "gBaseHeight", "gBaseDepth" and "gBaseAspectRatio".
void SetScreenBase(gfx::CRenderer& renderer, int32_t width, int32_t height, int32_t depth,
                   float aspectRatio);
// The same for every object made from the template that has a renderer.
void SetScreenBase(obj::CGameObjectManager& objects, const CStringHash& templateName, int32_t width,
                   int32_t height, int32_t depth, float aspectRatio);

}  // namespace screen
}  // namespace vd
