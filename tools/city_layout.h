#pragma once
#include <cmath>

// The city level's plan, shared by the generators that place things in it (gen_city,
// gen_enemy_layout, gen_animated_objects): the five zones along the main street
// (x east, z north, y up; the street is z -6..6), so that what they place stands
// inside the streets.
namespace city {

enum EZone { kDiagonal, kAvenue, kBar, kSquare, kCasino, kZoneCount };
inline const char* const kZoneNames[kZoneCount] = {"diagonal", "avenue", "bar", "square",
                                                   "casino"};
inline const char* const kZoneGlobals[kZoneCount] = {"ZONE_DIAGONAL", "ZONE_AVENUE", "ZONE_BAR",
                                                     "ZONE_SQUARE", "ZONE_CASINO"};

struct Rect {
  float x0, z0, x1, z1;
  bool Contains(float x, float z, float margin) const {
    return x >= x0 - margin && x <= x1 + margin && z >= z0 - margin && z <= z1 + margin;
  }
};
// Where each zone lies; the trigger boxes and the lights' zones follow these.
inline const Rect kZoneRects[kZoneCount] = {
    {-80, -20, -40, 20}, {-40, -20, 0, 20}, {12, 20, 28, 32}, {0, -20, 40, 20}, {40, -20, 80, 20}};

// The street between the house fronts (z) and the avenue's canal north of its quay.
constexpr float kStreetSouth = -6.0f, kStreetNorth = 6.0f;
// Half the width of the main street's roadway.
constexpr float kStreetHalfWidth = 6.0f;
// The pavements, the avenue's quay and the square stand a curb above the roadway.
constexpr float kCurbHeight = 0.15f;
// The canal runs from the diagonal street's end to the square, its water well below
// the quay. A railing runs along the quay's edge (z kRailingSouth..kCanalSouth) and
// round the canal's two ends, so that nobody walks or is thrown into the water.
constexpr float kCanalWest = -40.0f, kCanalEast = 0.0f;
constexpr float kCanalSouth = 8.0f, kCanalNorth = 14.0f, kCanalWater = -0.6f;
constexpr float kRailingSouth = 7.8f, kRailingHeight = 1.1f;
// The bar's floor stands a step above the street.
constexpr float kBarFloor = 0.15f;

// The gates across the street where a zone meets the next: a wall of smoke
// (gen_animated_objects) and an unseen wall (gen_city) that closes the way between the
// houses, street and pavements, until the level script opens the gate.
struct Gate {
  const char* smoke;      // the particle system
  const char* collision;  // the collision object and its mesh
  float x;
};
inline const Gate kGates[] = {
    {"ps_gating_avenue_inst", "gate_avenue", kZoneRects[kAvenue].x0},
    {"ps_gating_backstreet_inst", "gate_backstreet", kZoneRects[kCasino].x0}};
constexpr float kGateSouth = -9.0f, kGateNorth = 9.0f, kGateHeight = 4.0f;

// What the generators write for a transform facing `yaw` (0 looks along +z, pi / 2
// along +x): the engine takes an object's angles from its "orientation", which the level
// files hold as the inverse of the rotation about y (X = Z = 0), not from its "yaw".
inline void YawOrientation(float yaw, float& y, float& w) {
  y = -std::sin(yaw * 0.5f);
  w = std::cos(yaw * 0.5f);
  if (std::fabs(w) < 1e-6f) w = 0.0f;  // a half turn, without a rounding error's trace
}

}  // namespace city
