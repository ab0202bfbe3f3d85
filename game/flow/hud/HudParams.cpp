/*
 * Element looks reach the screen only through the element's object: named shader parameters go to
 * its renderer, and roll and height go to its transform. Each setter reads the element's current
 * fields, or takes the value as an argument, and returns without effect when the renderer or
 * transform it needs is null.
 */
#include "game/flow/hud/HudParams.h"

#include "engine/core/StringHash.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Transform.h"
#include "engine/render/manager/Shader.h"

namespace vd {
namespace hud {

namespace {

// The parameter names are hashed once, when the file's statics are initialised, so the setters do
// no per-call hashing of these names.
const CStringHash kColor("gColor");
const CStringHash kUVOffset("gUVOffset");
const CStringHash kPosOffset("gPosOffset");
const CStringHash kScale("gScale");
const CStringHash kAlphaRef("gAlphaRef");
const CStringHash kTexDiffuse("gTexDiffuse");

}  // namespace

void SetColour(const SHUDElement& element) {
  if (element.renderer) element.renderer->SetShaderParameter(kColor, gfx::kShaderFloat4, element.colour);
}

void SetUVOffset(const SHUDElement& element, float u, float v) {
  if (!element.renderer) return;
  // The two values go as consecutive floats, the layout kShaderFloat2 is given.
  const float offset[2] = {u, v};
  element.renderer->SetShaderParameter(kUVOffset, gfx::kShaderFloat2, offset);
}

void SetPosOffset(const SHUDElement& element) {
  if (!element.renderer) return;
  const float offset[2] = {element.posOffsetX, element.posOffsetY};
  element.renderer->SetShaderParameter(kPosOffset, gfx::kShaderFloat2, offset);
}

void SetScale(const SHUDElement& element) {
  if (element.renderer) element.renderer->SetShaderParameter(kScale, gfx::kShaderFloat, &element.scale);
}

void SetAlphaRef(const SHUDElement& element, float reference) {
  if (element.renderer) element.renderer->SetShaderParameter(kAlphaRef, gfx::kShaderFloat, &reference);
}

void SetTexture(const SHUDElement& element, plat::gpu::BaseTexture* texture) {
  // A null texture changes nothing, so the element keeps whatever texture it had rather than
  // losing it.
  if (element.renderer && texture)
    element.renderer->SetShaderParameter(kTexDiffuse, gfx::kShaderTexture, texture);
}

void SetTechnique(const SHUDElement& element, const char* technique) {
  // Unlike the fixed parameter names above, the technique name is hashed on every call.
  if (element.renderer) element.renderer->SetTechnique(CStringHash(technique));
}

void SetRoll(const SHUDElement& element, float radians) {
  if (element.transform) element.transform->SetRoll(radians);
}

float GetHeight(const SHUDElement& element) {
  return element.transform ? element.transform->position.y : 0.0f;
}

void SetHeight(const SHUDElement& element, float y) {
  if (!element.transform) return;
  element.transform->position.y = y;
  // Only the Y of the position is written, so the matrix is rebuilt from it here.
  element.transform->UpdateMatrix();
}

}  // namespace hud
}  // namespace vd
