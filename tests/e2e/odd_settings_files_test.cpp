// Settings files no game would write: 100 MB, binary noise, a single line
// of 10 MB. The copy reads its 88 lines whole and no more, through the
// files' small buffers: the program's memory does not grow with the file,
// and the whole road still runs with every file put back byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"

namespace vballs::e2e {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::uint8_t kCtrlZ = 26;

// Random bytes of every value, the same in every run.
std::string noise(std::size_t bytes, bool without_ctrl_z) {
  std::mt19937 random(1995);
  std::string out(bytes, '\0');
  for (char& c : out) {
    auto byte = static_cast<std::uint8_t>(random());
    if (without_ctrl_z && byte == kCtrlZ) byte = kCtrlZ + 1;
    c = static_cast<char>(byte);
  }
  return out;
}

// The game's own settings, then short lines up to 100 MiB: the copy stops
// after the 88th line.
std::string followed_by_lines(const std::string& settings) {
  std::string block;
  for (int line = 0; block.size() < kMiB; ++line) {
    block += "FILLER" + std::to_string(line) + " = " + std::string(40, 'x') + "\r\n";
  }
  std::string out = settings;
  out.reserve(100 * kMiB);
  while (out.size() < 100 * kMiB) out += block.substr(0, 100 * kMiB - out.size());
  return out;
}

// 100 MiB in 88 lines: everything is copied.
std::string eighty_eight_long_lines(const std::string&) {
  std::string line(100 * kMiB / 88 - 2, 'L');
  line += "\r\n";
  std::string out;
  out.reserve(line.size() * 88);
  for (int i = 0; i < 88; ++i) out += line;
  return out;
}

std::string ten_megabyte_line_first(const std::string& settings) {
  return std::string(10 * kMiB, 'Q') + "\r\n" + settings;
}

std::string noise_without_ctrl_z(const std::string&) { return noise(256 * 1024, true); }

struct OddCase {
  const char* name;
  std::string (*settings)(const std::string& game_settings);
};

void PrintTo(const OddCase& c, std::ostream* os) { *os << c.name; }

const OddCase kOddFiles[] = {
    {"HundredMegabytesBeyondLine88", followed_by_lines},
    {"HundredMegabytesInItsFirst88Lines", eighty_eight_long_lines},
    {"TenMegabyteLine", ten_megabyte_line_first},
    // CRs and LFs in every combination, NULs, bytes above 127: with no
    // Ctrl+Z, 88 lines come long before the end.
    {"BinaryNoise", noise_without_ctrl_z},
};

class OddSettingsFile : public ::testing::TestWithParam<OddCase> {};

// The one wait whose work grows with the test's data: the rewrite copies up
// to 100 MiB through the files' small buffers, which under ThreadSanitizer
// on two cores beside a background build took 9 s of the 20 s patience. Its
// wait gets a patience for every 25 MiB of the settings file begun.
std::chrono::milliseconds patience_for_the_copy(const std::string& settings) {
  constexpr std::size_t kSlice = 25 * kMiB;
  const auto slices = std::max<std::size_t>(1, (settings.size() + kSlice - 1) / kSlice);
  return patience() * static_cast<int>(slices);
}

TEST_P(OddSettingsFile, IsCopiedByTheLineRulesAndComesBackWhole) {
  GameRoad road;
  const std::string settings = GetParam().settings(find_file(road.before(), "user.txt")->content);
  road.replace_file("user.txt", settings);
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  const std::optional<long> before_kib = session.peak_memory_kib();
  session.type("42\r");
  ASSERT_TRUE(session.wait_for_text(kKeyGate, patience_for_the_copy(settings)))
      << session.describe();
  const std::optional<long> after_kib = session.peak_memory_kib();
  ASSERT_TRUE(before_kib && after_kib);
  // Reading the file, or one of its lines, into memory would take at least
  // its size; the buffers of the copy take a few kilobytes.
  const long grown_kib = *after_kib - *before_kib;
  EXPECT_LT(grown_kib, std::max(1024L, static_cast<long>(settings.size() / 1024 / 4)))
      << "peak memory " << *before_kib << " KiB at the prompt, " << *after_kib
      << " KiB after the rewrite";
  RecordProperty("peak_memory_growth_kib", static_cast<int>(grown_kib));
  session.type(" ");
  expect_the_whole_road(road, "42");
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

INSTANTIATE_TEST_SUITE_P(Settings, OddSettingsFile, ::testing::ValuesIn(kOddFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Noise of every byte value meets a Ctrl+Z within its first lines: the file
// ends there, and the copy with it, before line 88.
TEST(NoiseSettingsFile, EndsAtItsFirstCtrlZWithInputPastEnd) {
  const std::string settings = noise(64 * 1024, false);
  const auto ctrl_z = std::find(settings.begin(), settings.end(), static_cast<char>(kCtrlZ));
  ASSERT_LT(std::count(settings.begin(), ctrl_z, '\r'), 88) << "the noise must end early";
  GameRoad road;
  road.replace_file("user.txt", settings);
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  session.type("42\r");
  ASSERT_TRUE(session.wait_for_text("Input past end of file in line 1 ")) << session.describe();
  ASSERT_TRUE(waits_for_a_key_then_exits(session));
  EXPECT_TRUE(road.ran_commands(0));
  GameFiles files = road.now();
  const GameFile* tmp = find_file(files, "user.tmp");
  ASSERT_NE(tmp, nullptr);
  EXPECT_EQ(tmp->content, test_support::copied_settings(settings));
  files.erase("user.tmp");
  EXPECT_TRUE(road.restored(files));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

}  // namespace
}  // namespace vballs::e2e
