#pragma once
// What the generators that write text files (Cal3D text, XML) share: the way a number
// is printed.
#include <cmath>
#include <cstdio>
#include <string>

namespace gen {

// Four significant digits; values that only differ from zero by rounding print as 0,
// so that no "-0" or "1e-07" reaches the files.
inline std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", std::fabs(v) < 5e-6f ? 0.0f : v);
  return buf;
}

template <class V>
std::string F3(const V& v) {
  return Num(v.x) + " " + Num(v.y) + " " + Num(v.z);
}

}  // namespace gen
