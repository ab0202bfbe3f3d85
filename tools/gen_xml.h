#pragma once
// What the generators that write the level's object files share: the files' first lines,
// numbers as those files print them, and the keys and objects that several of them write.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/math/Vector.h"

namespace gen {
namespace xml {

inline std::string Header(const char* tool) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Written by tools/") + tool +
         ". -->\n";
}

// printf's "%g" (six significant digits), without "-0".
inline std::string Num(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(v));
  return std::strcmp(buffer, "-0") == 0 ? "0" : buffer;
}

inline std::string PositionKey(const plat::Vec3& p) {
  return "<key name=\"position\" X=\"" + Num(p.x) + "\" Y=\"" + Num(p.y) + "\" Z=\"" + Num(p.z) +
         "\"/>";
}

// A renderer's bounds, as a line of its component.
inline std::string AabbLine(const plat::Vec3& lo, const plat::Vec3& hi) {
  return "    <key name=\"AABB\" MinX=\"" + Num(lo.x) + "\" MinY=\"" + Num(lo.y) + "\" MinZ=\"" +
         Num(lo.z) + "\" MaxX=\"" + Num(hi.x) + "\" MaxY=\"" + Num(hi.y) + "\" MaxZ=\"" +
         Num(hi.z) + "\"/>\n";
}

// A tracker (a path of waypoints) of the level's template "city_tracker".
inline std::string TrackerObject(const std::string& name, const std::vector<plat::Vec3>& points) {
  std::string s = "<GameObject name=\"" + name + "\" GameObjectTemplate=\"city_tracker\">\n";
  s += "  <Component name=\"CTracker\">\n    <key name=\"waypoints\">\n";
  for (const plat::Vec3& p : points)
    s += "      <waypoint positionX=\"" + Num(p.x) + "\" positionY=\"" + Num(p.y) +
         "\" positionZ=\"" + Num(p.z) + "\"/>\n";
  return s + "    </key>\n  </Component>\n</GameObject>\n";
}

}  // namespace xml
}  // namespace gen
