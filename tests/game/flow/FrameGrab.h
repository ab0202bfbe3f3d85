#pragma once
// Frames of the real game as the player saw them, read on the render thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/render/manager/RenderManager.h"
#include "engine/render/manager/Shader.h"
#include "game/flow/Vandrel.h"

namespace vd {
namespace test {

// The last presented frame, read by the render thread at the start of the draw after
// it is asked for.
class CFrameGrab {
public:
  void Attach(CVandrel& game) {
    m_game = &game;
    game.frameObserver = [this](sys::EFramePhase phase) {
      if (phase != sys::EFramePhase::DrawBegin) return;
      Read();
      if (tint) Tint();
    };
  }
  // Each draw begins with the faint tint that a fading sprite (the menu's veil) can
  // leave in the sprites' shared effect.
  std::atomic<bool> tint{false};
  void Detach() {
    if (m_game) m_game->frameObserver = nullptr;
  }
  void Ask() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_asked = true;
  }
  struct SFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
    // Mean grey (0..1) of the part [x0, x1) × [y0, y1) given in fractions of the frame.
    double Mean(double x0, double y0, double x1, double y1) const {
      double sum = 0.0;
      size_t count = 0;
      for (int y = int(y0 * height); y < int(y1 * height); ++y)
        for (int x = int(x0 * width); x < int(x1 * width); ++x, ++count) {
          const uint8_t* p = &bgra[(size_t(y) * width + x) * 4];
          sum += (p[0] + p[1] + p[2]) / (3.0 * 255.0);
        }
      return count ? sum / double(count) : 0.0;
    }
  };
  std::vector<SFrame> Frames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
  }

private:
  void Tint() {
    gfx::CShader* gui = m_game->renderManager.FindShader(CStringHash("gui"));
    if (!gui || !gui->IsValid()) return;
    gfx::CShader faint;
    const float colour[4] = {1.0f, 1.0f, 1.0f, 0.2f};
    faint.SetParameter(gui, CStringHash("gColor"), gfx::kShaderFloat4, colour);
    faint.ApplyParameters(*gui);
  }

  void Read() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_asked) return;
      m_asked = false;
    }
    const auto& parameters = m_game->graphicsManager.presentParameters;
    SFrame frame;
    frame.width = static_cast<int>(parameters.backBufferWidth);
    frame.height = static_cast<int>(parameters.backBufferHeight);
    if (frame.width <= 0 || frame.height <= 0 || !m_game->graphicsManager.device ||
        m_game->graphicsManager.device->ReadPixels(nullptr,
                                                   plat::gpu::Rect{0, 0, frame.width, frame.height},
                                                   &frame.bgra) != plat::gpu::kOk ||
        frame.bgra.size() != size_t(frame.width) * size_t(frame.height) * 4u)
      return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.push_back(std::move(frame));
  }

  CVandrel* m_game = nullptr;
  std::mutex m_mutex;
  bool m_asked = false;
  std::vector<SFrame> m_frames;
};

}  // namespace test
}  // namespace vd
