/*
 * Makes a camera controller's camera both the culling and the view camera of a render manager, and
 * gives the camera controller access to that manager's depth-of-field settings through one
 * file-local adapter. BindRenderCamera points the adapter at the manager and registers it with
 * CCameraGOWController. A null controller or camera falls through to UnbindRenderCamera. While the
 * adapter has no manager, its getters return defaults or false and its setters do nothing.
 */
#include "game/player/RenderCamera.h"

#include "engine/render/manager/RenderManager.h"
#include "game/player/FollowCamera.h"

namespace vd {

namespace {

// The render manager's game-side depth of field. The four values are plain floats
// that the render thread reads while it draws; the switches are pending copies that
// its next commit takes over.
class CRenderDepthOfField : public IDepthOfField {
public:
  gfx::CRenderManager* renderManager = nullptr;

  bool IsOn() const override { return renderManager && renderManager->depthOfField.pending; }
  void SetCinematic(bool on) override {
    if (renderManager) renderManager->cinematicDoF.Set(on);
  }
  SDepthOfFieldValues GetValues() const override {
    SDepthOfFieldValues values;
    if (!renderManager) return values;
    values.focalDist = renderManager->dofFocalPlane;
    values.nearBlurPlaneDist = renderManager->dofNearMaxBlurPlane;
    values.farBlurPlaneDist = renderManager->dofFarMaxBlurPlane;
    values.farBlurLimit = renderManager->dofMaxBlur;
    return values;
  }
  void SetValues(const SDepthOfFieldValues& values) override {
    if (!renderManager) return;
    renderManager->dofFocalPlane = values.focalDist;
    renderManager->dofNearMaxBlurPlane = values.nearBlurPlaneDist;
    renderManager->dofFarMaxBlurPlane = values.farBlurPlaneDist;
    renderManager->dofMaxBlur = values.farBlurLimit;
  }
};

// There is one adapter for the whole program, so binding a second render manager moves it away
// from the first.
CRenderDepthOfField g_renderDepthOfField;

}  // namespace

void BindRenderCamera(gfx::CRenderManager& renderManager, CCameraGOWController* controller) {
  cam::CCamera* camera = controller ? controller->camera : nullptr;
  renderManager.cullingCamera.Set(camera);
  renderManager.viewCamera.Set(camera);
  if (!camera) {
    UnbindRenderCamera(renderManager);
    return;
  }
  g_renderDepthOfField.renderManager = &renderManager;
  CCameraGOWController::SetDepthOfField(&g_renderDepthOfField);
}

void UnbindRenderCamera(gfx::CRenderManager& renderManager) {
  renderManager.cullingCamera.Set(nullptr);
  renderManager.viewCamera.Set(nullptr);
  // Only the manager the adapter currently points at detaches it, so unbinding another manager
  // leaves the live binding in place.
  if (g_renderDepthOfField.renderManager != &renderManager) return;
  g_renderDepthOfField.renderManager = nullptr;
  CCameraGOWController::SetDepthOfField(nullptr);
}

}  // namespace vd
