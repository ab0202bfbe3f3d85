/*
 * Helpers that feed a picture's renderer its shader inputs: a texture looked up in the render
 * manager and bound as "gTexDiffuse", a colour as "gColor", and the base screen size as four
 * parameters, either on one renderer or on each renderer of the objects built from a template. The
 * string overload of FindTexture resolves the program's render manager and then calls the
 * reference overload, and ShowTexture uses that same overload, so every texture lookup here goes
 * through one path.
 */
#include "game/flow/screen/ScreenParams.h"

#include <vector>

#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/manager/Shader.h"

namespace vd {
namespace screen {

plat::gpu::BaseTexture* FindTexture(const gfx::CRenderManager& render, const CStringHash& name,
                                    bool* known) {
  const gfx::CTexture* texture = render.FindTexture(name);
  // Set from the render manager's entry alone: an entry whose device texture is still null gives
  // true here and null below.
  if (known) *known = texture != nullptr;
  return texture ? texture->GetDeviceTexture() : nullptr;
}

plat::gpu::BaseTexture* FindTexture(const char* name) {
  gfx::CRenderManager* render = gfx::CRenderManager::GetInstance();
  // No render manager, a null name or an empty name returns null before any hashing, and this path
  // offers no `known` flag.
  if (!render || !name || !name[0]) return nullptr;
  return FindTexture(*render, CStringHash(name));
}

bool ShowTexture(gfx::CRenderer& renderer, const gfx::CRenderManager& render,
                 const CStringHash& name, bool* known) {
  plat::gpu::BaseTexture* texture = FindTexture(render, name, known);
  if (!texture) return false;
  renderer.SetShaderParameter(CStringHash("gTexDiffuse"), gfx::kShaderTexture, texture);
  return true;
}

const char* AlignmentTechnique(const char* alignment) {
  // The word is hashed once and compared with the hash of each of the three words in turn, so it
  // must equal one of them exactly; any other word falls through to null.
  const uint32_t hash = ComputeHash(alignment);
  if (hash == ComputeHash("left")) return "TechGUIAlignLeft";
  if (hash == ComputeHash("right")) return "TechGUIAlignRight";
  if (hash == ComputeHash("center")) return "TechGUIAlignCenter";
  return nullptr;
}

void SetColour(gfx::CRenderer& renderer, const plat::Vec4& colour) {
  // Copied into a plain array so the parameter receives four consecutive floats in x, y, z, w
  // order, whatever the layout of Vec4.
  const float value[4] = {colour.x, colour.y, colour.z, colour.w};
  renderer.SetShaderParameter(CStringHash("gColor"), gfx::kShaderFloat4, value);
}

void SetScreenBase(gfx::CRenderer& renderer, int32_t width, int32_t height, int32_t depth,
                   float aspectRatio) {
  renderer.SetShaderParameter(CStringHash("gBaseWidth"), gfx::kShaderInt, &width);
  renderer.SetShaderParameter(CStringHash("gBaseHeight"), gfx::kShaderInt, &height);
  renderer.SetShaderParameter(CStringHash("gBaseDepth"), gfx::kShaderInt, &depth);
  renderer.SetShaderParameter(CStringHash("gBaseAspectRatio"), gfx::kShaderFloat, &aspectRatio);
}

void SetScreenBase(obj::CGameObjectManager& objects, const CStringHash& templateName, int32_t width,
                   int32_t height, int32_t depth, float aspectRatio) {
  // Filled by the manager with the template's objects; a null object or one without a renderer is
  // skipped, so a template with no instances makes the call do nothing.
  std::vector<obj::CGameObject*> found;
  objects.GetGameObjectsByTemplate(templateName, found);
  for (obj::CGameObject* object : found) {
    gfx::CRenderer* renderer = object ? object->GetComponent<gfx::CRenderer>() : nullptr;
    if (renderer) SetScreenBase(*renderer, width, height, depth, aspectRatio);
  }
}

}  // namespace screen
}  // namespace vd
