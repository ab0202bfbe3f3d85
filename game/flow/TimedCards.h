#pragma once
// The timed cards of the intro and the final credits: pictures that fade in over a
// window of a length their state chooses (the narration's, the song's) and out
// after it. Both files describe a card the same way, and both states step their
// cards the same way.
#include <rapidxml/rapidxml.hpp>

#include "game/flow/GameWorld.h"

namespace vd {

namespace obj {
class CGameObjectManager;
}

// An attribute of a card file: a missing one (or a missing node) reads as the empty
// text, and so as 0 for a number.
const char* CardText(rapidxml::xml_node<>* node, const char* name);
float CardNumber(rapidxml::xml_node<>* node, const char* name);

// A card from its file's element: the object named by `name` with its renderer, the
// window from `timing` (`in`, `out`) and the fade from `alpha` (`value`, the start
// alpha, and `speed`); without `alpha` the card starts at `alphaWithout`. False, with
// a log line, when the name has no object with a renderer.
bool ReadTimedCard(rapidxml::xml_node<>* node, const char* path, const char* what,
                   obj::CGameObjectManager& objects, float alphaWithout, STimedScreenElement& card);

// What a card did in a frame.
enum class ECardStep {
  kNone,      // outside its window, and off or gone
  kBrighten,  // shown in its window: a little brighter
  kEnable,    // in its window but off: asked on for the next frame
  kDim,       // past its window: a little darker, and off once it is dark
};

// One frame of a card at `clock` seconds of a timetable of `length` seconds: the
// card's colour goes to its renderer whenever it changed or was asked on. Without
// an object manager nothing is switched on or off.
ECardStep StepTimedCard(STimedScreenElement& card, double clock, double length, float dt,
                        obj::CGameObjectManager* objects);

}  // namespace vd
