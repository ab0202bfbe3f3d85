/*
 * Implements the shared helpers declared in Utils.h. ReadTextFile joins a file's lines into one
 * string, which CXmlFile::Load then parses. The converters check the range first and cast only a
 * value that fits; otherwise they clamp or fail. SaturateWide is the one clamp shared by the
 * saturating arithmetic and LeadingInt. The angle helpers share one convention: yaw 0 points along
 * +z, yaw π/2 along +x, and pitch lifts toward +y.
 */
#include "engine/core/Utils.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine/core/Log.h"
#include "platform/fs/FileSystem.h"

namespace vd {
namespace utl {

void ReadTextFile(const char* fileName, std::string& output) {
  if (!fileName) return;
  std::vector<std::string> lines;
  plat::fs::FileStatus status;
  if (!plat::fs::ReadLines(fileName, lines, &status)) {
    // A missing file is the callers' to report (many are optional).
    if (status != plat::fs::FileStatus::kMissing)
      LogPrintf("%s: %s, not read\n", fileName, plat::fs::Describe(status));
    return;
  }
  // Lines are appended with nothing between them, so "a" and "b" become "ab". The output is never
  // cleared first.
  for (const std::string& line : lines) output += line;
}

float StringToFloat(const char* text) { return text ? static_cast<float>(std::atof(text)) : 0.0f; }

bool ParseFloat(const char* text, float& value) {
  if (!text) return false;
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(text, &end);
  // end == text means no digits were read, which includes an empty text. *end != '\0' rejects
  // trailing characters such as "1.5x".
  if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(number) ||
      std::fabs(number) > std::numeric_limits<float>::max())
    return false;
  value = static_cast<float>(number);
  return true;
}

bool ParseInt32(const char* text, int32_t& value) {
  if (!text) return false;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE ||
      number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(number);
  return true;
}

bool FitsInt(double number) {
  // Both bounds are exact doubles: what lies strictly between them casts once its
  // fraction is cut.
  return number > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
         number < static_cast<double>(std::numeric_limits<int>::max()) + 1.0;
}

int ClampToInt(double number) {
  if (std::isnan(number)) return 0;
  // -2147483648.9 fits and casts to -2147483648; 3e9 does not fit and gives INT_MAX.
  if (FitsInt(number)) return static_cast<int>(number);
  return number < 0.0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
}

bool FitsUint32(double number) { return number > -1.0 && number < 4294967296.0; }

uint32_t ClampToUint32(double number) {
  if (std::isnan(number)) return 0;
  // -0.5 fits and its cast gives 0, because the fraction is cut before the value must be
  // representable.
  if (FitsUint32(number)) return static_cast<uint32_t>(number);
  return number < 0.0 ? 0u : std::numeric_limits<uint32_t>::max();
}

namespace {
int SaturateWide(int64_t exact) {
  if (exact < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (exact > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(exact);
}
}  // namespace

// Two ints widened to 64 bits can neither overflow a sum, a difference nor a product.
int SaturatingAdd(int a, int b) { return SaturateWide(static_cast<int64_t>(a) + b); }
int SaturatingSub(int a, int b) { return SaturateWide(static_cast<int64_t>(a) - b); }
// 65536 * 65536 is 4294967296 in 64 bits, which SaturateWide turns into INT_MAX.
int SaturatingMul(int a, int b) { return SaturateWide(static_cast<int64_t>(a) * b); }

int LeadingInt(const char* text, bool* held) {
  // strtol itself stops at the long range, which is wider than an int's here.
  const long number = text ? std::strtol(text, nullptr, 10) : 0;
  const int value = SaturateWide(number);
  // With a 64-bit long, "4294967297" gives number 4294967297 and value INT_MAX, so held is true.
  if (held) *held = value != number;
  return value;
}

CFileDataProvider::CFileDataProvider(const char* path)
    : m_file(path ? plat::fs::OpenData(path, nullptr, &m_status) : nullptr) {}

CFileDataProvider::~CFileDataProvider() {
  if (m_file) std::fclose(m_file);
}

unsigned CFileDataProvider::Read(void* buffer, unsigned size) {
  if (!m_file || !buffer) return 0;
  // fread with element size 1 returns the count of bytes read, fewer than size at end of file or
  // on an error. That count never exceeds size, so it fits back into unsigned.
  return static_cast<unsigned>(std::fread(buffer, 1, size, m_file));
}

plat::Vec3 YawToDirection(float yaw) { return plat::Vec3(std::sin(yaw), 0.0f, std::cos(yaw)); }

plat::Vec3 YawPitchToDirection(float yaw, float pitch) {
  float cp = std::cos(pitch);
  return plat::Vec3(std::sin(yaw) * cp, std::sin(pitch), std::cos(yaw) * cp);
}

void DirectionToYawPitch(const plat::Vec3& d, float& yaw, float& pitch) {
  yaw = std::atan2(d.x, d.z);
  pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

float AngleDifference(float from, float to) {
  // fmod keeps the sign of to - from, so d lies in (-2π, 2π) and one step brings it into [-π, π].
  // For example, from 0.1 to 6.2 gives 6.1, then 6.1 - 2π ≈ -0.18.
  float d = std::fmod(to - from, kTwoPi);
  if (d > kPi) return d - kTwoPi;
  if (d < -kPi) return d + kTwoPi;
  return d;
}

void RotateXZ(float angle, float& x, float& z) {
  float c = std::cos(angle), s = std::sin(angle);
  // The new z needs the old x, hence the temporaries. An angle of π/2 turns (1, 0) into (0, 1).
  float nx = x * c - z * s;
  float nz = x * s + z * c;
  x = nx;
  z = nz;
}

}  // namespace utl
}  // namespace vd
