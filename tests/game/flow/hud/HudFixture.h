/*
 * Builds the pieces the HUD needs, in order: the event types and event manager, a render manager
 * with no device, an object manager given its component and renderer factories, a recording GPU
 * device, and finally the common templates and the HUD instances. Tear-down resets the HUD before
 * it clears the events and objects it was bound to, and releases the device before the GPU that
 * made it. The helpers put textures into the render manager's table and read shader parameters
 * back off an element's renderer. They also push HUD changes and frames straight into the HUD,
 * with no event queue in between.
 */
#pragma once
// The HUD over the shipped HUD objects (Data/xml/hud_instances.xml from the "hud"
// template), with an event manager, a render manager whose loaded textures are
// made on a recording device, and the log kept.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/events/EngineEvents.h"
#include "engine/events/EventManager.h"
#include "engine/events/GameEvents.h"
#include "engine/objects/GameObjectManager.h"
#include "engine/objects/Renderer.h"
#include "engine/objects/Transform.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/manager/Shader.h"
#include "game/flow/hud/Hud.h"
#include "platform/gpu/Device.h"
#include "tests/support/LuaFixture.h"
#include <functional>

namespace vd {
namespace test {

class HudFixture : public LuaFixture {
protected:
  void SetUp() override {
    LuaFixture::SetUp();
    // The event types are registered before the event manager starts.
    evn::InitEngineEventTypes();
    evn::InitGameEventTypes();
    ASSERT_TRUE(events.Init());
    ASSERT_TRUE(render.Init(nullptr));
    auto& makers = objects.componentFactories;
    // The factories must be registered before Init, because loading the instances makes components
    // through them.
    obj::RegisterObjectComponentFactories(makers);
    gfx::RegisterRendererFactory(makers);
    ASSERT_TRUE(objects.Init());
    recorder = std::make_shared<plat::gpu::Recorder>();
    gpu = plat::gpu::CreateRecordingGpu(recorder);
    plat::gpu::PresentParameters pp;
    ASSERT_EQ(gpu->CreateDevice(0, plat::gpu::kDevTypeHal, nullptr, 0, &pp, &device), plat::gpu::kOk);
    ASSERT_TRUE(objects.LoadTemplates("Data/xml/common_templates.xml"));
    objects.LoadInstances("Data/xml/hud_instances.xml", "", true);
    // Loading only queues the objects; applying the queue makes them exist before any test binds
    // the HUD to them.
    objects.ApplyQueuedRequests();
  }

  void TearDown() override {
    // Resetting the HUD first drops its listener and bindings while the events and objects it
    // points into still exist.
    hud.Reset();
    events.Clear();
    objects.Clear();
    // The factory makers are deleted only after every object built by them is cleared.
    utl::DeleteFactoryMakers(objects.componentFactories);
    render.Shutdown();
    // Each release is guarded, so a set-up that stopped early releases only what it made.
    if (device) device->Release();
    if (gpu) gpu->Release();
    LuaFixture::TearDown();
  }

  // A texture of that name, made, in the render manager's loaded table.
  void AddTexture(const char* name) {
    auto* texture = new gfx::CTexture();
    texture->name = CStringHash(name);
    texture->name.MakeOwned();
    // A 1 x 1 texture is enough here, since tests compare textures by pointer and never by their
    // pixels.
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, plat::gpu::kFmtA8R8G8B8, plat::gpu::kPoolManaged,
                                    &texture->texture2D),
              plat::gpu::kOk);
    render.textures.Add(texture->name, texture);
  }
  plat::gpu::BaseTexture* Texture(const char* name) {
    const gfx::CTexture* texture = render.FindTexture(CStringHash(name));
    // Null when no texture of that name is in the table, so a missing picture compares unequal to
    // a real one.
    return texture ? texture->GetDeviceTexture() : nullptr;
  }

  // The value an element's renderer holds for a shader parameter; null when unset.
  static const gfx::CShader::SParameter* Param(const SHUDElement& element, const char* name) {
    if (!element.renderer || !element.renderer->GetShaderInstance()) return nullptr;
    return element.renderer->GetShaderInstance()->FindParameter(CStringHash(name));
  }
  static float Float(const SHUDElement& element, const char* name, int index = 0) {
    const gfx::CShader::SParameter* p = Param(element, name);
    // Each value takes 4 bytes. Index 3 of gColor, its alpha, needs at least 16 bytes and is read
    // from bytes 12 to 15. A missing or short parameter gives the -12345 sentinel instead of
    // reading past the end.
    if (!p || p->bytes.size() < size_t(index + 1) * 4) return -12345.0f;
    float value;
    // Copying the bytes avoids reading a float from a byte buffer that may not be aligned for it.
    std::memcpy(&value, p->bytes.data() + index * 4, 4);
    return value;
  }
  static plat::gpu::BaseTexture* TextureOf(const SHUDElement& element) {
    const gfx::CShader::SParameter* p = Param(element, "gTexDiffuse");
    return p ? p->texture : nullptr;
  }

  // Delivers a HUD change now.
  void Change(const std::function<void(evn::CEventHUDChange&)>& fill) {
    // The change is handled at once and then released, so its effect shows before the next line of
    // the test, with no event manager update needed.
    evn::CEventHUDChange* change = evn::CEventHUDChange::New();
    fill(*change);
    hud.HandleEvent(change);
    change->Release();
  }
  void Frames(int count, float dt = 1.0f / 60.0f) {
    // With the default step, Frames(60) advances the HUD by one second.
    for (int i = 0; i < count; ++i) hud.Update(dt);
  }

  evn::CEventManager events;
  gfx::CRenderManager render;
  obj::CGameObjectManager objects;
  std::shared_ptr<plat::gpu::Recorder> recorder;
  plat::gpu::Gpu* gpu = nullptr;
  plat::gpu::Device* device = nullptr;
  CHUD hud;
};

}  // namespace test
}  // namespace vd
