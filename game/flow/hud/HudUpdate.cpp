// The HUD's frame: every element animated once from the targets that events and
// script methods set, its look pushed to its renderer and transform.
#include <algorithm>
#include <cmath>

#include "engine/audio/AudioManager.h"
#include "engine/render/manager/RenderManager.h"
#include "engine/render/passes/FilmLook.h"
#include "game/flow/hud/Hud.h"
#include "game/flow/hud/HudParams.h"

namespace vd {

namespace {

// Multiplying degrees by this gives radians, so 360 * kDegrees is one full turn as UpdateCrono
// uses it.
constexpr float kDegrees = 3.1415927f / 180.0f;

// Upper bound wins when low exceeds high, since max is taken first and min last.
float Clamp(float value, float low, float high) { return std::min(std::max(value, low), high); }

// alpha moves towards shown (1) or hidden (0) at the element's alpha speed.
void Fade(SHUDElement& element, bool shown, float dt, float speed) {
  // Speed is in alpha per second: at speed 2 an element fully shown goes fully hidden in 0.5 s,
  // then stays clamped at 0.
  element.Alpha() = Clamp(element.Alpha() + (shown ? speed : -speed) * dt, 0.0f, 1.0f);
}

// One step of a damped spring pulling `position` to `rest`; the velocity stops at
// either bound.
void Spring(float& position, float& velocity, float rest, float spring, float damp, float dt,
            float low, float high) {
  // Semi-implicit Euler: the velocity is updated first and the position moves with the new
  // velocity, which keeps the spring stable at ordinary frame times.
  velocity += dt * (-spring * (position - rest) - damp * velocity);
  position += velocity * dt;
  // Zeroing the velocity at a bound stops the spring from pressing against the clamp and springing
  // back later from stored speed.
  if (position <= low || position >= high) velocity = 0.0f;
  position = Clamp(position, low, high);
}

// A light blinking with its enabled and disabled times.
void Blink(SHUDLight& light, float dt) {
  // The clock restarts at each toggle, so the lit phase lasts just over timeEnabled and the dark
  // one just over timeDisabled; time beyond the threshold is dropped, not carried over.
  light.blinkClock += dt;
  if (light.lit && light.blinkClock > light.timeEnabled) {
    light.lit = false;
    light.blinkClock = 0.0f;
  } else if (!light.lit && light.blinkClock > light.timeDisabled) {
    light.lit = true;
    light.blinkClock = 0.0f;
  }
}

void LightColour(SHUDLight& light) {
  // Grey at the light's intensity; only the alpha tells lit from unlit.
  light.colour[0] = light.colour[1] = light.colour[2] = light.intensity;
  light.colour[3] = light.lit ? 1.0f : 0.0f;
}

}  // namespace

bool CHUD::Update(float dt) {
  // Clocks advance before any element reads them, so every Update* below sees this frame's time.
  state.deltaTime = dt;
  for (float& clock : state.clocks) clock += dt;
  FitScreen();
  // Until the layout is known only the black screen animates, so a fade over loading still runs.
  if (!m_laidOut) {
    UpdateBlackScreen();
    return true;
  }
  UpdateDashboard();
  // The state is passed by reference so the emblem can write its next state back; the clock is
  // read only.
  UpdateEmblem(emblemScore, state.scoreEmblemState, state.clocks[kClockScoreEmblem]);
  UpdateEmblem(emblemBombs, state.grenadeEmblemState, state.clocks[kClockGrenadeEmblem]);
  // Combo runs after the dashboard, so a bonus it adds to the score target starts rolling the
  // digits on the next frame.
  UpdateCombo();
  UpdateFades();
  UpdateBlood();
  UpdateBlackScreen();
  UpdateMargins();
  UpdateHelper();
  UpdateBoss();
  return true;
}

// --- Dashboard --------------------------------------------------------------------

void CHUD::UpdateDashboard() {
  // The sub-updates run first: UpdateCrono zeroes the dashboard clock while a countdown runs,
  // which keeps the check below from hiding the dashboard that frame.
  const float dt = state.deltaTime;
  UpdateScoreDigits();
  UpdateLifeArrow();
  UpdateDesaturation();
  UpdateGasArrow();
  UpdateCrono();
  UpdateGrenadeLights();

  if (state.clocks[kClockDashboard] > dashboard.displayTime) state.dashboardHidden = true;
  // A positive hideSpeed overrides the dashboard's own fade speed in both directions.
  const float speed = state.hideSpeed > 0.0f ? state.hideSpeed : dashboard.alphaSpeed;
  // One step shared by the dashboard and the life needle keeps the two at the same alpha as they
  // fade.
  const float step = (state.dashboardHidden ? -speed : speed) * dt;
  dashboard.Alpha() = Clamp(dashboard.Alpha() + step, 0.0f, 1.0f);
  lifeArrow.Alpha() = Clamp(lifeArrow.Alpha() + step, 0.0f, 1.0f);
  for (SHUDLight* light : {&lightGas, &lightBomb1, &lightBomb2}) light->Alpha() *= lifeArrow.Alpha();
  for (int c = 0; c < 3; ++c) dashboard.colour[c] = Clamp(dashboard.colour[c] + speed * dt, 0.0f, 1.0f);

  hud::SetColour(dashboard);
  // The needles and the digits share the life needle's colour.
  for (SHUDElement* element :
       {static_cast<SHUDElement*>(&lifeArrow), static_cast<SHUDElement*>(&gasArrow),
        static_cast<SHUDElement*>(&cronoArrow), static_cast<SHUDElement*>(&numberUnid),
        static_cast<SHUDElement*>(&numberDec), static_cast<SHUDElement*>(&numberCent),
        static_cast<SHUDElement*>(&numberMil)}) {
    // Elements without a renderer are skipped; the copy below leaves each element's own colour
    // untouched and only sends the life needle's colour to its renderer.
    if (!element->renderer) continue;
    SHUDElement shared = *element;
    std::copy(lifeArrow.colour, lifeArrow.colour + 4, shared.colour);
    hud::SetColour(shared);
  }
  for (SHUDLight* light : {&lightGas, &lightBomb1, &lightBomb2}) hud::SetColour(*light);
}

void CHUD::UpdateScoreDigits() {
  const float dt = state.deltaTime;
  SHUDValue& score = state.values[kValueScore];
  // Clamped to four digits and truncated: a target of 407.6 gives digits {7, 0, 4, 0}, and 12345
  // shows 9999.
  int total = static_cast<int>(Clamp(score.target, 0.0f, 9999.0f));
  int digits[4];
  for (int& digit : digits) {
    digit = total % 10;
    total /= 10;
  }
  SHUDCounter* const counters[4] = {&numberUnid, &numberDec, &numberCent, &numberMil};
  // The snap flag is consumed here, so a snapped score jumps only once and later changes roll.
  const bool snap = score.snap;
  score.snap = false;
  for (int i = 0; i < 4; ++i) {
    SHUDCounter& counter = *counters[i];
    const float digit = static_cast<float>(digits[i]);
    if (snap) {
      counter.value = digit;
    } else if (counter.value != digit) {
      // The strip rolls forward only and wraps above 9.5: the distance to the digit
      // is measured round the wheel, so that 0 is reached after 9.
      float distance = digit - counter.value;
      // Going from 9 to 0 gives a distance of -9 + 9.5 = 0.5, so the strip rolls a short way
      // forward rather than back through all the digits.
      if (distance < 0.0f) distance += 9.5f;
      const float step = counter.speed * dt;
      if (step >= distance) {
        counter.value = digit;
      } else {
        counter.value += step;
        if (counter.value > 9.5f) counter.value -= 9.5f;
      }
    }
    // A fractional value shifts the strip part way between two digits, which is what shows it
    // rolling.
    hud::SetUVOffset(counter, 0.0f, counter.vOffset * counter.value);
  }
}

void CHUD::UpdateLifeArrow() {
  SHUDValue& life = state.values[kValueLife];
  // A snap also clears the needle's velocity, so the spring does not carry old motion past the new
  // value.
  if (life.snap) {
    life.snap = false;
    lifeArrow.value = life.target;
    lifeArrow.angularVelocity = 0.0f;
  } else {
    Spring(lifeArrow.value, lifeArrow.angularVelocity, life.target, lifeArrow.spring, lifeArrow.damp,
           state.deltaTime, 0.0f, 100.0f);
  }
  // Life 0 points the needle at angleMin and 100 at angleMax; 50 is halfway, with a small sine
  // wobble driven by the wobble clock added on top.
  const float f = lifeArrow.value / 100.0f;
  hud::SetRoll(lifeArrow, std::sin(state.clocks[kClockWobble] * 4.0f) * 0.0062831859f +
                              f * lifeArrow.angleMax + (1.0f - f) * lifeArrow.angleMin);
}

void CHUD::UpdateDesaturation() {
  gfx::CRenderManager* render = gfx::CRenderManager::GetInstance();
  // Without a render manager fixed bounds are used, so the state machine below still runs.
  const float low = render ? render->desaturationMin : 0.27f;
  const float high = render ? render->desaturationMax : 1.0f;
  const float dt = state.deltaTime;
  if (state.desaturationState == kDesaturationRising) {
    SetDesaturation(Clamp(state.desaturation + state.desaturationRising * dt, low, high));
    // A forced rise stays at full desaturation in the idle state; an unforced one turns to falling
    // and fades the heartbeat sound out.
    if (state.desaturation >= high) {
      if (state.desaturationForced) {
        state.desaturationState = kDesaturationIdle;
      } else {
        state.desaturationState = kDesaturationFalling;
        if (sfx::CAudioManager* audio = sfx::CAudioManager::GetInstance())
          audio->FadeOutSound(state.heartbeat, 10000, 0.0f);
      }
    }
  } else if (state.desaturationState == kDesaturationFalling) {
    SetDesaturation(Clamp(state.desaturation - state.desaturationFalling * dt, low, high));
    // Idle changes nothing, so desaturation holds where the last phase left it until the state is
    // set again.
    if (state.desaturation <= low) state.desaturationState = kDesaturationIdle;
  }
}

void CHUD::UpdateGasArrow() {
  const float dt = state.deltaTime;
  SHUDValue& gas = state.values[kValueGas];
  if (gas.snap) {
    gas.snap = false;
    gasArrow.value = gas.target;
    gasArrow.angularVelocity = 0.0f;
  } else {
    // Clamped to 0..100 like the life needle; g below is the fraction of a full tank.
    Spring(gasArrow.value, gasArrow.angularVelocity, gas.target, gasArrow.spring, gasArrow.damp, dt,
           0.0f, 100.0f);
  }
  const float g = gasArrow.value / 100.0f;
  hud::SetRoll(gasArrow, (1.0f - g) * gasArrow.angleMin + g * gasArrow.angleMax);

  // Low at or below a third of the way from the empty angle to the full one, which
  // ever way the dial turns.
  const bool low = g <= 0.33f;
  SHUDLight& light = lightGas;
  if (low) {
    light.blinking = true;
    Blink(light, dt);
  } else {
    // Leaving the low range restarts the intermittence clock, so the light flickers for
    // intermittentTime and then goes dark.
    if (light.blinking) {
      light.blinking = false;
      light.intermittenceClock = 0.0f;
    }
    if (light.intermittenceClock < light.intermittentTime) {
      light.intermittenceClock += dt;
      light.blinkClock += dt;
      // Outside the low range it toggles every half timeEnabled, twice as fast as the lit phase of
      // a low-tank blink.
      if (light.blinkClock > light.timeEnabled * 0.5f) {
        light.lit = !light.lit;
        light.blinkClock = 0.0f;
      }
    } else {
      light.lit = false;
    }
  }
  LightColour(light);
}

void CHUD::UpdateCrono() {
  SHUDValue& crono = state.values[kValueCrono];
  float angle = 0.0f;
  // The target holds the countdown's length; at 0 or below the sweep is off.
  if (crono.target > 0.0f) {
    // The sweep starts 0.5 s after the crono clock's zero. With a target of 10 and a clock of 5.5,
    // f is 0.5: the needle is at -180 degrees and the halo at full alpha.
    const float f = Clamp((state.clocks[kClockCrono] - 0.5f) / crono.target, 0.0f, 1.0f);
    // Ending the countdown here makes the next frame take the idle branch and hide the halo.
    if (f >= 1.0f) crono.target = 0.0f;
    angle = -(f * 360.0f * kDegrees);
    cronoHalo.scale = Clamp((1.0f - f) * cronoHalo.scaleMax, cronoHalo.scaleMin, cronoHalo.scaleMax);
    // Alpha rises to 1 at f = 0.5, then falls to 0 at f = 0.8; below 0 the clamp holds it at 0. It
    // never exceeds the dashboard's alpha.
    const float alpha = f <= 0.5f ? 2.0f * f : 1.0f - (f - 0.5f) / 0.3f;
    cronoHalo.Alpha() = Clamp(std::min(alpha, dashboard.Alpha()), 0.0f, 1.0f);
    state.clocks[kClockDashboard] = 0.0f;
  } else {
    const float drift = cronoArrow.scaleSpeed * state.deltaTime;
    angle = drift < 0.0f ? drift : 0.0f;
    cronoHalo.Alpha() = 0.0f;
  }
  hud::SetRoll(cronoArrow, angle);
  hud::SetScale(cronoHalo);
  hud::SetColour(cronoHalo);
}

void CHUD::UpdateGrenadeLights() {
  const float dt = state.deltaTime;
  const float grenades = state.values[kValueGrenades].target;
  // Grenade lights have no animated value, so a snap request is simply dropped.
  state.values[kValueGrenades].snap = false;
  SHUDLight* const lights[2] = {&lightBomb1, &lightBomb2};
  for (int i = 0; i < 2; ++i) {
    SHUDLight& light = *lights[i];
    // Light i is on when grenades exceed i: with one grenade only the first is on, with two or
    // more both are.
    if (grenades > static_cast<float>(i)) {
      // Each light blinks for intermittentTime and then stays lit; its intermittence clock is not
      // reset in this method.
      if (light.intermittenceClock < light.intermittentTime) {
        light.intermittenceClock += dt;
        Blink(light, dt);
      } else {
        light.lit = true;
      }
    } else {
      light.lit = false;
    }
    LightColour(light);
  }
}

// --- Emblems and helper -----------------------------------------------------------

void CHUD::UpdateEmblem(SHUDEmblem& emblem, int& emblemState, float clock) {
  const float dt = state.deltaTime;
  switch (emblemState) {
    // State 0 parks the emblem at maxY; state 1 springs it to rest at 0 until displayTime passes;
    // any other state slides it by posSpeed, clamped to 0..maxY, and stays there.
    case 0:
      emblem.posOffsetX = 0.0f;
      emblem.posOffsetY = emblem.maxY;
      break;
    case 1:
      Spring(emblem.posOffsetY, emblem.velocity, 0.0f, emblem.spring, emblem.damp, dt, emblem.minY,
             emblem.maxY);
      if (clock > emblem.displayTime) emblemState = 2;
      break;
    default:
      emblem.posOffsetY = Clamp(emblem.posOffsetY + emblem.posSpeed * dt, 0.0f, emblem.maxY);
      break;
  }
  hud::SetPosOffset(emblem);
}

void CHUD::UpdateHelper() {
  const float dt = state.deltaTime;
  switch (state.helperState) {
    case 0:
      helper.posOffsetX = 0.0f;
      helper.posOffsetY = helper.maxY;
      break;
    case 1:
      Spring(helper.posOffsetY, helper.velocity, 0.0f, helper.spring, helper.damp, dt, helper.minY,
             helper.maxY);
      // Unlike the emblems, the helper returns to state 0 once it reaches maxY, below.
      if (state.clocks[kClockHelper] > helper.displayTime) state.helperState = 2;
      break;
    default: {
      // Pushed away by the same spring, which never moves a helper that rests
      // exactly in place (or past it): it leaves at least at its position speed.
      const float before = helper.posOffsetY;
      helper.velocity += dt * (-helper.spring * helper.posOffsetY - helper.damp * helper.velocity);
      // The subtraction reverses the spring's pull, so the helper moves away from its rest
      // position.
      helper.posOffsetY -= helper.velocity * dt;
      helper.posOffsetY = std::max(helper.posOffsetY, before + helper.posSpeed * dt);
      if (helper.posOffsetY <= helper.minY || helper.posOffsetY >= helper.maxY) helper.velocity = 0.0f;
      helper.posOffsetY = Clamp(helper.posOffsetY, helper.minY, helper.maxY);
      if (helper.posOffsetY >= helper.maxY) state.helperState = 0;
      break;
    }
  }
  hud::SetPosOffset(helper);
}

// --- Combo ------------------------------------------------------------------------

void CHUD::UpdateCombo() {
  const float dt = state.deltaTime;
  // A bonus fires when the hit count crosses into a new ten, such as 9 to 10 or 19 to 20; a jump
  // from 8 to 25 still gives only one bonus.
  if (state.hitCount / 10 != state.lastHitCount / 10) {
    ++state.bonusCount;
    comboWord.scale = comboWord.scaleMax;
    state.bonusSlideDirection = -1.0f;
    comboUnid.posOffsetX = comboUnid.maxX;
    comboDec.posOffsetX = comboDec.maxX;
    state.bonusShown = true;
    state.clocks[kClockBonus] = 0.0f;
    comboUnid.scale = 1.0f;
    comboDec.scale = 1.0f;
    // Each bonus is worth more than the last: with a base of 100 the first three add 100, 200 and
    // 300.
    state.values[kValueScore].target +=
        static_cast<float>(state.bonusBaseValue) * static_cast<float>(state.bonusCount);
  }
  state.lastHitCount = state.hitCount;

  // When the combo times out, every count returns to zero; lastHitCount is reset too, so the drop
  // to zero does not fire a bonus.
  if (state.clocks[kClockCombo] > comboSingle.displayTime) {
    state.comboShown = false;
    state.bonusShown = false;
    state.hitCount = 0;
    state.lastHitCount = 0;
    state.bonusCount = 0;
  }
  if (state.clocks[kClockBonus] > comboWord.displayTime) state.bonusShown = false;

  state.comboAlpha = Clamp(state.comboAlpha + (state.comboShown ? 1.0f : -1.0f) * comboSingle.alphaSpeed * dt,
                           0.0f, 1.0f);
  Fade(comboWord, state.bonusShown, dt, comboWord.alphaSpeed);

  // Bonus digits slide from maxX to minX, turn around, and come back to 0, where sliding stops.
  if (state.bonusSlideDirection < 0.0f) {
    for (SHUDCounter* digit : {&comboUnid, &comboDec})
      digit->posOffsetX = Clamp(digit->posOffsetX - digit->posSpeed * dt, digit->minX, digit->maxX);
    if (comboUnid.posOffsetX == comboUnid.minX) state.bonusSlideDirection = 1.0f;
  } else if (state.bonusSlideDirection > 0.0f) {
    for (SHUDCounter* digit : {&comboUnid, &comboDec})
      digit->posOffsetX = Clamp(digit->posOffsetX + digit->posSpeed * dt, digit->minX, 0.0f);
    if (comboUnid.posOffsetX == 0.0f) state.bonusSlideDirection = 0.0f;
  }

  if (state.popDirection < 0.0f) {
    // Scales shrink back towards 1 at each counter's own speed and are held between 1 and 10.
    for (SHUDCounter* counter : {&comboSingle, &comboUnid, &comboDec, &comboHit, &comboWord})
      counter->scale = Clamp(counter->scale - counter->scaleSpeed * dt, 1.0f, 10.0f);
  }

  if (state.comboShown) {
    // Only two digits are kept: 37 gives units 7 and tens 3, and 123 gives tens 2.
    state.comboUnits = state.hitCount % 10;
    state.comboTens = (state.hitCount / 10) % 10;
  }
  // The digit grid has four columns.
  auto cell = [this](SHUDCounter& counter, int digit) {
    // Digit 6 lands in column 2 of row 1.
    hud::SetUVOffset(counter, static_cast<float>(digit % 4) * comboSingle.uOffset,
                     static_cast<float>(digit / 4) * comboSingle.vOffset);
  };
  // The last count stays on while the combo fades out.
  const bool twoDigits = state.comboTens > 0;
  comboSingle.Alpha() = twoDigits ? 0.0f : state.comboAlpha;
  comboUnid.Alpha() = twoDigits ? state.comboAlpha : 0.0f;
  comboDec.Alpha() = twoDigits ? state.comboAlpha : 0.0f;
  comboHit.Alpha() = state.comboAlpha;
  if (state.comboShown) {
    if (twoDigits) {
      cell(comboUnid, state.comboUnits);
      cell(comboDec, state.comboTens);
    } else {
      cell(comboSingle, state.comboUnits);
    }
  }
  for (SHUDCounter* counter : {&comboSingle, &comboUnid, &comboDec, &comboHit, &comboWord}) {
    hud::SetColour(*counter);
    hud::SetScale(*counter);
  }
  hud::SetPosOffset(comboUnid);
  hud::SetPosOffset(comboDec);
}

// --- Screen-wide elements --------------------------------------------------------

void CHUD::UpdateFades() {
  const float dt = state.deltaTime;
  struct SFaded {
    SHUDElement& element;
    bool& shown;
    float clock;
  };
  const SFaded faded[] = {{subtitles, state.subtitlesShown, state.clocks[kClockSubtitles]},
                          {button, state.buttonShown, state.clocks[kClockButton]}};
  for (const SFaded& f : faded) {
    // A displayTime of 0 or less keeps the element up until something clears its flag.
    if (f.element.displayTime > 0.0f && f.clock > f.element.displayTime) f.shown = false;
    // The struct holds references, so clearing f.shown above writes through to the HUD state
    // before the fade reads it.
    Fade(f.element, f.shown, dt, f.element.alphaSpeed);
    hud::SetColour(f.element);
  }
}

void CHUD::UpdateBlood() {
  const float dt = state.deltaTime;
  const float clock = state.clocks[kClockBlood];
  for (SHUDSplatter& splatter : blood) {
    // Any splatter past its displayTime clears the shared flag for all of them, including later
    // splatters in this same loop.
    if (splatter.displayTime > 0.0f && clock > splatter.displayTime) state.bloodShown = false;
    // Splatters still inside their delay keep their alpha and are not redrawn.
    if (clock > splatter.delay) {
      // While blood is shown, alpha jumps straight to 1; it fades only after the flag is cleared.
      splatter.Alpha() = state.bloodShown
                             ? 1.0f
                             : Clamp(splatter.Alpha() - splatter.alphaSpeed * dt, 0.0f, 1.0f);
      hud::SetColour(splatter);
    }
  }
}

void CHUD::UpdateBlackScreen() {
  const float dt = state.deltaTime;
  const float before = blackScreen.Alpha();
  if (state.blackScreenShown && before < 1.0f) blackScreen.Alpha() += blackScreen.alphaSpeed * dt;
  if (!state.blackScreenShown && before > 0.0f) blackScreen.Alpha() -= blackScreen.alphaSpeed * dt;
  blackScreen.Alpha() = Clamp(blackScreen.Alpha(), 0.0f, 1.0f);
  // The colour is sent only when the alpha changed, so a settled screen makes no renderer call.
  if (blackScreen.Alpha() != before) hud::SetColour(blackScreen);
}

void CHUD::UpdateMargins() {
  const float dt = state.deltaTime;
  const float clock = state.clocks[kClockMargins];
  // The screen's base has y growing downwards: shown bars move towards the middle,
  // the top one down and the bottom one up.
  struct SBar {
    SHUDMargin& margin;
    float inwards;
    float start;
  };
  const SBar bars[] = {{marginTop, 1.0f, state.marginTopStart},
                       {marginBottom, -1.0f, state.marginBottomStart}};
  for (const SBar& bar : bars) {
    // For timeToAppear after the margins clock starts, bars grow or shrink by appearingSpeed per
    // second; after that, hidden bars snap back to their start heights and shown ones stay put.
    if (clock < bar.margin.timeToAppear) {
      const float move = bar.margin.appearingSpeed * dt * (state.marginsShown ? bar.inwards : -bar.inwards);
      hud::SetHeight(bar.margin, hud::GetHeight(bar.margin) + move);
    } else if (!state.marginsShown) {
      hud::SetHeight(bar.margin, bar.start);
    }
  }
}

void CHUD::UpdateBoss() {
  const float dt = state.deltaTime;
  Fade(bossFrame, state.bossShown, dt, bossFrame.alphaSpeed);
  // The technique is switched once, the first frame the frame is fully opaque while the switch is
  // pending.
  if (bossFrame.Alpha() >= 1.0f && state.bossTechniquePending) {
    state.bossTechniquePending = false;
    hud::SetTechnique(bossBar, "TechGUIAlignCenterAlphaTest");
  }
  // No initial life yet: an empty bar rather than 0/0.
  const float f = state.bossLifeInit > 0
                      ? Clamp(state.values[kValueBoss].target / static_cast<float>(state.bossLifeInit), 0.0f, 1.0f)
                      : 0.0f;
  static const float kYellow[3] = {0.894f, 0.894f, 0.161f};
  static const float kGreen[3] = {0.6824f, 0.847f, 0.2392f};
  static const float kRed[3] = {0.8863f, 0.1451f, 0.1451f};
  // Above half life the colour blends from yellow to green, otherwise from red to yellow. At f =
  // 0.75, t is 0.5 between yellow and green; at f = 0.3, t is 0.6 between red and yellow.
  const float* from = f > 0.5f ? kYellow : kRed;
  const float* to = f > 0.5f ? kGreen : kYellow;
  const float t = f > 0.5f ? (f - 0.5f) * 2.0f : 2.0f * f;
  for (int c = 0; c < 3; ++c) bossBar.colour[c] = from[c] + (to[c] - from[c]) * t;
  // The bar's parts all show with the frame.
  bossBar.Alpha() = bossBack.Alpha() = bossArrow.Alpha() = bossFrame.Alpha();
  // The alpha-test reference scales with the life fraction, so the visible part of the bar follows
  // f.
  hud::SetAlphaRef(bossBar, f * 255.0f);
  for (SHUDElement* part : {&bossFrame, &bossBar, &bossBack, &bossArrow}) hud::SetColour(*part);
  // Full life puts the arrow at offset 0 and empty life at minX.
  bossArrow.posOffsetX = (1.0f - f) * bossArrow.minX;
  hud::SetPosOffset(bossArrow);
}

}  // namespace vd
