/*
 * Turns a card's file element into a timed card and moves it through its window one frame at a
 * time. ReadTimedCard binds the named object and renderer, then reads the window fractions and the
 * fade; StepTimedCard scales those fractions by the timetable's length, first asks a disabled card
 * on, then brightens it, and past the window dims it until it goes off at alpha 0.
 */
#include "game/flow/TimedCards.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/objects/GameObject.h"
#include "engine/objects/GameObjectManager.h"
#include "game/flow/GameStateBase.h"
#include "game/flow/screen/ScreenParams.h"

namespace vd {

const char* CardText(rapidxml::xml_node<>* node, const char* name) {
  rapidxml::xml_attribute<>* a = node ? node->first_attribute(name) : nullptr;
  return a ? a->value() : "";
}

float CardNumber(rapidxml::xml_node<>* node, const char* name) {
  return static_cast<float>(std::atof(CardText(node, name)));
}

bool ReadTimedCard(rapidxml::xml_node<>* node, const char* path, const char* what,
                   obj::CGameObjectManager& objects, float alphaWithout,
                   STimedScreenElement& card) {
  const char* name = CardText(node, "name");
  BindElement(objects, name, card);
  // The card is rejected before its timing is read, so a caller can skip it whole.
  if (!card.object || !card.renderer) {
    utl::LogPrintf("%s file %s: \"%s\" names no object with a renderer; skipped\n", what, path,
                   name);
    return false;
  }
  rapidxml::xml_node<>* timing = node->first_node("timing");
  card.timingIn = CardNumber(timing, "in");
  card.timingOut = CardNumber(timing, "out");
  card.colour = plat::Vec4(1.0f, 1.0f, 1.0f, alphaWithout);
  if (rapidxml::xml_node<>* alpha = node->first_node("alpha")) {
    card.colour.w = CardNumber(alpha, "value");
    card.alphaSpeed = CardNumber(alpha, "speed");
  }
  return true;
}

ECardStep StepTimedCard(STimedScreenElement& card, double clock, double length, float dt,
                        obj::CGameObjectManager* objects) {
  // Products in double precision, as the timetable's fractions are meant.
  const double in = card.timingIn * length, out = card.timingOut * length;
  ECardStep step = ECardStep::kNone;
  if (clock >= in && clock < out) {
    if (card.object->IsEnabled()) {
      card.colour.w = std::clamp(card.colour.w + card.alphaSpeed * dt, 0.0f, 1.0f);
      step = ECardStep::kBrighten;
    } else {
      // The first frame in the window only queues the enable; alpha starts rising on the next
      // frame.
      if (objects) objects->QueueEnable(card.object, true);
      step = ECardStep::kEnable;
    }
  } else if (clock >= out && card.object->IsEnabled()) {
    card.colour.w = std::clamp(card.colour.w - card.alphaSpeed * dt, 0.0f, 1.0f);
    // Once off, later frames past the window return kNone and send no colour.
    if (card.colour.w == 0.0f && objects) objects->QueueEnable(card.object, false);
    step = ECardStep::kDim;
  }
  if (step != ECardStep::kNone) screen::SetColour(*card.renderer, card.colour);
  return step;
}

}  // namespace vd
