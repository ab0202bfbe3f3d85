/*
 * Checks the engine's core helpers: reading text, XML and raw bytes from files, angle and
 * direction math, checked number parsing with int clamping and saturating arithmetic, and the lock
 * set. The file tests build their inputs with TempFile and delete them at the end. The number
 * tests are tables, each row named with SCOPED_TRACE and checked against a sentinel, so a refused
 * input shows it left the output untouched. The lock tests install a CLockSet with SetAppLocks,
 * which CScopedLock and hm_lua_lock_state rely on to reach that set, and reset it to null before
 * the set is destroyed.
 */
#include "engine/core/Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>

#include "engine/core/Locks.h"
#include "engine/core/XmlFile.h"

namespace {

using namespace vd::utl;

// mkstemp swaps the XXXXXX for a unique suffix and creates the file. Failures are EXPECTs, so the
// test goes on, and callers must remove the returned path.
std::string TempFile(const std::string& content) {
  char path[] = "/tmp/hm_utils_XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  return path;
}

TEST(ReadTextFile, JoinsLinesWithoutBreaksAndAppends) {
  // "a\r\nb\nc\n" reads as "abc": both \r and \n are dropped, and the text is appended after the
  // existing ">" rather than replacing it.
  std::string path = TempFile("a\r\nb\nc\n");
  std::string out = ">";
  ReadTextFile(path.c_str(), out);
  EXPECT_EQ(out, ">abc");
  std::string missing = "kept";
  // A missing file leaves the string as it was.
  ReadTextFile("/tmp/hm_no_such_file_here", missing);
  EXPECT_EQ(missing, "kept");
  std::remove(path.c_str());
}

TEST(XmlFile, TellsMissingFromMalformedAndKeepsTheTextsAlive) {
  CXmlFile file;
  EXPECT_EQ(file.Load("/tmp/hm_no_such_file_here"), CXmlFile::EResult::Missing);
  std::string empty = TempFile("");
  // An empty file counts as Missing, not Malformed.
  EXPECT_EQ(file.Load(empty.c_str()), CXmlFile::EResult::Missing);
  std::string broken = TempFile("<a><b></a>");
  // "</a>" closes while <b> is still open, so parsing fails and Error() carries the message.
  EXPECT_EQ(file.Load(broken.c_str()), CXmlFile::EResult::Malformed);
  EXPECT_FALSE(file.Error().empty());
  std::string good = TempFile("<config>\n  <key name=\"sound\" value=\"1\"/>\n</config>\n");
  ASSERT_EQ(file.Load(good.c_str()), CXmlFile::EResult::Ok);
  // The node tree is read after Load returns, so the file object must keep the text its attributes
  // point into.
  rapidxml::xml_node<>* key = file.Document().first_node("config")->first_node("key");
  ASSERT_NE(key, nullptr);
  EXPECT_STREQ(key->first_attribute("value")->value(), "1");
  for (const std::string& p : {empty, broken, good}) std::remove(p.c_str());
}

TEST(FileDataProvider, ReadsBytesAndToleratesAbsence) {
  // Reading 8 bytes from a 3-byte file returns 3 and fills buf[0] to buf[2].
  std::string path = TempFile("\x01\x02\x03");
  CFileDataProvider provider(path.c_str());
  unsigned char buf[8] = {};
  EXPECT_EQ(provider.Read(buf, 8), 3u);
  EXPECT_EQ(buf[2], 3);
  // An absent file still builds a provider; it reports not open and reads 0 bytes.
  CFileDataProvider absent("/tmp/hm_no_such_file_here");
  EXPECT_FALSE(absent.IsOpen());
  EXPECT_EQ(absent.Read(buf, 8), 0u);
  std::remove(path.c_str());
}

TEST(AngleHelpers, Table) {
  // The result is b minus a wrapped by 2π: 6.2 − 0.1 = 6.1, and 6.1 − 6.2831853 = −0.1831853.
  // Reversed, −6.1 + 2π = 0.1831853.
  EXPECT_NEAR(AngleDifference(0.1f, 6.2f), -0.1831853f, 1e-5f);
  EXPECT_FLOAT_EQ(AngleDifference(0.0f, kPi), kPi);  // only values above pi wrap
  EXPECT_NEAR(AngleDifference(6.2f, 0.1f), 0.1831853f, 1e-5f);
  EXPECT_FLOAT_EQ(AngleDifference(1.0f, 1.5f), 0.5f);

  // A yaw of π/2 points along +x in the XZ plane.
  plat::Vec3 d = YawToDirection(kPi / 2);
  EXPECT_NEAR(d.x, 1.0f, 1e-6f);
  EXPECT_NEAR(d.z, 0.0f, 1e-6f);
  // A pitch of π/2 points straight up whatever the yaw.
  plat::Vec3 up = YawPitchToDirection(0.3f, kPi / 2);
  EXPECT_NEAR(up.y, 1.0f, 1e-6f);

  float yaw = 0, pitch = 0;
  // Converting the direction back recovers the yaw and pitch it was built from.
  DirectionToYawPitch(YawPitchToDirection(-2.0f, 0.4f), yaw, pitch);
  EXPECT_NEAR(yaw, -2.0f, 1e-5f);
  EXPECT_NEAR(pitch, 0.4f, 1e-5f);

  float x = 1.0f, z = 0.0f;
  // RotateXZ works in place: (1, 0) turned by π/2 becomes (0, 1).
  RotateXZ(kPi / 2, x, z);
  EXPECT_NEAR(x, 0.0f, 1e-6f);
  EXPECT_NEAR(z, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(StringToFloat("2.5"), 2.5f);
  // Unparsable text gives 0.
  EXPECT_FLOAT_EQ(StringToFloat("junk"), 0.0f);
}

// ParseFloat accepts only a whole text that gives a finite float, and ParseInt32 also needs an
// integer inside int32. "2147483648" is a float but one past INT32_MAX, "1e39" is over float's
// maximum of about 3.4e38, and "12abc" has trailing text.
TEST(CheckedNumbers, TakeOnlyWholeTextsThatFitWhereTheyAreKept) {
  struct Case {
    const char* text;
    bool isFloat, isInt;
    float f;
    int32_t i;
  };
  const Case cases[] = {
      {"1.5", true, false, 1.5f, 0},
      {"-7", true, true, -7.0f, -7},
      {"2147483647", true, true, 2147483647.0f, 2147483647},
      {"2147483648", true, false, 2147483648.0f, 0},
      {"-2147483649", true, false, -2147483649.0f, 0},
      {"1e39", false, false, 0, 0},  // finite as a double, infinite as a float
      {"-4e38", false, false, 0, 0},
      {"inf", false, false, 0, 0},
      {"nan", false, false, 0, 0},
      {"12abc", false, false, 0, 0},
      {"", false, false, 0, 0},
      {nullptr, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    // 42 is a sentinel: a refused text must leave it unchanged.
    float f = 42.0f;
    int32_t i = 42;
    EXPECT_EQ(ParseFloat(c.text, f), c.isFloat);
    EXPECT_EQ(f, c.isFloat ? c.f : 42.0f);  // a refused text leaves the value alone
    EXPECT_EQ(ParseInt32(c.text, i), c.isInt);
    EXPECT_EQ(i, c.isInt ? c.i : 42);
  }
}

// ClampToInt truncates toward zero and clamps to int's range, with NaN giving 0; FitsInt tells
// whether the truncated value is in range. For example, 2147483647.9 truncates to kMax and fits,
// while 2147483648.0 clamps to kMax but does not fit.
TEST(CheckedNumbers, ScriptAndDataNumbersBecomeIntsWithinTheRange) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double number;
    int value;
    bool fits;
  } conversions[] = {
      {1e10, kMax, false},          {-1e10, kMin, false},         {2147483648.0, kMax, false},
      {-2147483649.0, kMin, false}, {2147483647.9, kMax, true},   {-2147483648.9, kMin, true},
      {inf, kMax, false},           {-inf, kMin, false},          {std::nan(""), 0, false},
      {3.7, 3, true},               {-3.7, -3, true},             {-0.0, 0, true},
      {1e308, kMax, false},
  };
  for (const auto& c : conversions) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(ClampToInt(c.number), c.value);
    EXPECT_EQ(FitsInt(c.number), c.fits);
  }
  // Results stop at the int limits instead of wrapping. kMin − (−1) is kMin + 1, but kMin × (−1)
  // clamps to kMax and kMin − kMax clamps to kMin.
  const struct {
    int a, b, sum, difference, product;
  } operations[] = {
      {2, 3, 5, -1, 6},
      {kMax, 1, kMax, kMax - 1, kMax},
      {kMin, 1, kMin + 1, kMin, kMin},
      {kMin, -1, kMin, kMin + 1, kMax},
      {kMax, kMax, kMax, 0, kMax},
      {kMin, kMax, -1, kMin, kMin},
      {-5, 7, 2, -12, -35},
  };
  for (const auto& c : operations) {
    SCOPED_TRACE(std::to_string(c.a) + " and " + std::to_string(c.b));
    EXPECT_EQ(SaturatingAdd(c.a, c.b), c.sum);
    EXPECT_EQ(SaturatingSub(c.a, c.b), c.difference);
    EXPECT_EQ(SaturatingMul(c.a, c.b), c.product);
  }
  // Texts read as atoi reads them, held to the range where atoi's wrap is undefined.
  const struct {
    const char* text;
    int value;
    bool held;
  } texts[] = {
      {"42", 42, false},
      {" -7px", -7, false},
      {"abc", 0, false},
      {"", 0, false},
      {nullptr, 0, false},
      {"2147483647", kMax, false},
      {"4294967297", kMax, true},
      {"-2147483649", kMin, true},
      {"99999999999999999999999", kMax, true},
  };
  // LeadingInt reads a leading integer the way atoi does, skipping spaces and stopping at the
  // first non-digit (" -7px" is −7). It sets *held only when it had to clamp: "4294967297" gives
  // kMax with held true, while "2147483647" is exact.
  for (const auto& c : texts) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    // The flag starts opposite to the expected value, so every row, null included, proves
    // LeadingInt writes it.
    bool held = !c.held;
    EXPECT_EQ(LeadingInt(c.text, &held), c.value);
    EXPECT_EQ(held, c.held);
  }
}

TEST(Locks, LockOnlyWhileInitialisedAndScopedLocksLeaveWhatTheyEntered) {
  vd::sys::CLockSet locks;
  vd::sys::SetAppLocks(&locks);
  // Before Create the lock is absent, so Lock returns false and the code runs unlocked.
  EXPECT_FALSE(locks.Lock(vd::sys::kLockLua));  // not created: runs unlocked
  locks.Create(vd::sys::kLockLua);
  {
    // The scope enters on construction and leaves on destruction.
    vd::sys::CScopedLock lock(vd::sys::kLockLua);
    // The flag goes away while held: the scope still leaves the section.
    locks.Delete(vd::sys::kLockLua);
  }
  locks.Create(vd::sys::kLockLua);
  bool other = false;
  // The other thread's Lock succeeding shows the scope left the section.
  std::thread([&] {
    other = locks.Lock(vd::sys::kLockLua);
    locks.Unlock(vd::sys::kLockLua);
  }).join();
  EXPECT_TRUE(other);  // nothing stayed held
  // Reset before the set is destroyed.
  vd::sys::SetAppLocks(nullptr);
}

// Lock and Unlock by hand: the thread that entered leaves, even when the flag went away
// in between; a thread that did not enter leaves nothing. Who holds the section is
// what the exported Lua lock state reports.
TEST(Locks, UnlockLeavesWhatThisThreadEnteredEvenOnceTheFlagIsGone) {
  using vd::sys::kLockLua;
  vd::sys::CLockSet locks;
  vd::sys::SetAppLocks(&locks);
  // Resets the installed set on every exit, including an ASSERT that returns early.
  struct SForget {
    ~SForget() { vd::sys::SetAppLocks(nullptr); }
  } forget;
  // The state reads 0 with no lock created, 2 when it exists but the calling thread does not hold
  // it, and 1 when the caller holds it.
  EXPECT_EQ(hm_lua_lock_state(), 0);
  locks.Create(kLockLua);
  EXPECT_EQ(hm_lua_lock_state(), 2);
  ASSERT_TRUE(locks.Lock(kLockLua));
  // The section is re-entrant: two entries need two Unlocks.
  ASSERT_TRUE(locks.Lock(kLockLua));  // again, from the same thread
  EXPECT_TRUE(locks.HeldByThisThread(kLockLua));
  EXPECT_EQ(hm_lua_lock_state(), 1);
  int otherState = -1;
  bool otherHeld = true;
  std::thread([&] {
    otherState = hm_lua_lock_state();
    otherHeld = locks.HeldByThisThread(kLockLua);
    // The other thread sees state 2, and its Unlock does not release this thread's entries.
    locks.Unlock(kLockLua);  // not its own: leaves nothing
  }).join();
  EXPECT_EQ(otherState, 2);
  EXPECT_FALSE(otherHeld);
  locks.Unlock(kLockLua);
  EXPECT_TRUE(locks.HeldByThisThread(kLockLua));  // entered twice, left once
  // Deleting the flag while one entry remains turns the state to 0, yet the next Unlock still
  // leaves that entry.
  locks.Delete(kLockLua);
  EXPECT_EQ(hm_lua_lock_state(), 0);
  locks.Unlock(kLockLua);
  EXPECT_FALSE(locks.HeldByThisThread(kLockLua));
  // A further Unlock with nothing entered does nothing.
  locks.Unlock(kLockLua);  // nothing left to leave

  // An Unlock after a Lock that found the flag clear leaves nothing, not the entry of
  // the scoped lock around it.
  locks.Create(kLockLua);
  {
    vd::sys::CScopedLock scope(kLockLua);
    locks.Delete(kLockLua);
    // Lock on a deleted flag returns false and enters nothing, so the Unlock paired with it must
    // not leave the entry CScopedLock made.
    EXPECT_FALSE(locks.Lock(kLockLua));
    locks.Unlock(kLockLua);
    EXPECT_TRUE(locks.HeldByThisThread(kLockLua));
  }
  // The scope's destructor leaves its own entry even though the flag is gone.
  EXPECT_FALSE(locks.HeldByThisThread(kLockLua));

  locks.Create(kLockLua);
  bool entered = false;
  // After a fresh Create, another thread entering shows that no entry is left over.
  std::thread([&] {
    entered = locks.Lock(kLockLua);
    locks.Unlock(kLockLua);
  }).join();
  EXPECT_TRUE(entered);  // nothing stayed held
}

}  // namespace
