// Whole runs with the real interpreter, vballs-shell, and the changing game,
// as root and as a player made for the test, with score files of every kind
// a player keeps: writable for the owner (0640, 0600), read-only (0444) and
// immutable (root's chattr +i). The ordinary road gives every file back as
// it was; a run ended from outside while the game plays (SIGTERM or SIGHUP
// to the launcher, or the whole job stopped and its terminal closed) lifts
// the protection before it ends. Every file's bytes, mode, owner, group,
// inode flags and vballs-shell's records are compared with those before
// the run; only the settings the run swaps differ, as after a break.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/faults/after_the_end.h"
#include "tests/support/file_facts.h"
#include "tests/support/test_files.h"
#include "tests/support/test_user.h"

namespace vballs::faults {
namespace {

namespace fs = std::filesystem;
using test_support::DirectoryFacts;

// The score files beside those of the game directory, and the modes.
struct ScoreFile {
  const char* name;
  mode_t mode;
  bool immutable;
};
constexpr ScoreFile kScores[] = {
    {"score1.dat", 0640, false},
    {"score2.dat", 0444, false},
    {"score3.dat", 0600, false},
    {"score4.dat", 0644, true},
};

// The player's umask: with 002 a -R that took from it would give the group
// write permission it never had.
constexpr mode_t kUmask = 002;

void make_scores(const CampaignRoad& road, std::optional<Player> player) {
  for (const ScoreFile& score : kScores) {
    const std::string path = road.work() + "/" + score.name;
    test_support::write_file(path, std::string("scores of ") + score.name, score.mode);
    if (player) ::chown(path.c_str(), player->uid, player->gid);
    if (score.immutable) {
      ASSERT_TRUE(test_support::set_immutable(path, true)) << path;
    }
  }
}

// What the directory must hold once a run has ended in the stretch between
// the two attribs: the files as before, the settings swapped (the player's
// user.txt and param.dat under their .bak names, the same files), and
// user.txt and param.dat as the game left them, which are looked at by
// their bytes alone.
::testing::AssertionResult swapped_and_otherwise_as_before(const DirectoryFacts& before,
                                                           DirectoryFacts now,
                                                           const GameFiles& game_left) {
  DirectoryFacts want = before;
  want["user.bak"] = before.at("user.txt");
  want["param.bak"] = before.at("param.dat");
  std::string faults;
  for (const char* name : {"user.txt", "param.dat"}) {
    want.erase(name);
    if (now[name].content != content_of(game_left, name))
      faults += std::string(name) + " is not as the game left it\n";
    now.erase(name);
  }
  faults += test_support::differences(want, now);
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults;
}

enum class Ender { term, hangup, stop_and_close };

struct EndCase {
  const char* name;
  Ender ender;
  bool as_player;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

const EndCase kEndCases[] = {
    {"TermAsRoot", Ender::term, false},
    {"HangupAsRoot", Ender::hangup, false},
    {"StopAndCloseAsRoot", Ender::stop_and_close, false},
    {"TermAsPlayer", Ender::term, true},
    {"HangupAsPlayer", Ender::hangup, true},
    {"StopAndCloseAsPlayer", Ender::stop_and_close, true},
};

class EndedWhileTheGamePlays : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndedWhileTheGamePlays, LiftsTheProtectionAndLeavesEveryOtherFileAsFound) {
  const EndCase& c = GetParam();
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: to make a player and to set the immutable flag";
  std::optional<test_support::TestUser> made;
  std::optional<Player> player;
  if (c.as_player) {
    made.emplace();
    if (!made->made()) GTEST_SKIP() << made->failure();
    player = Player{made->uid(), made->gid()};
  }
  CampaignRoad road(
      {.interpreter = Interpreter::shell, .game_holds = true, .player = player, .umask = kUmask});
  make_scores(road, player);
  const DirectoryFacts before = test_support::facts_of(road.work());
  ASSERT_TRUE(road.reach({Moment::game}));

  PtySession& session = road.session();
  switch (c.ender) {
    case Ender::term:
      road.send(SIGTERM, false);
      break;
    case Ender::hangup:
      road.send(SIGHUP, false);
      break;
    case Ender::stop_and_close:
      // Ctrl+Z: the whole job stops; then the window is closed.
      road.send(SIGTSTP, true);
      ASSERT_TRUE(session.wait_stopped()) << session.describe();
      session.hang_up();
      break;
  }
  const std::optional<int> code = road.wait_end();
  ASSERT_TRUE(code.has_value()) << "still running:\n" << session.describe();
  // The session leader, hung up, ends by SIGHUP itself.
  EXPECT_EQ(*code, 128 + (c.ender == Ender::term ? SIGTERM : SIGHUP));
  if (c.ender != Ender::stop_and_close) {
    EXPECT_TRUE(terminal_as_found(session));
  }
  EXPECT_TRUE(swapped_and_otherwise_as_before(
      before, test_support::facts_of(road.work()),
      files_left(road.before(), Reached::scores_unprotected, kCount)));
  if (!player) {
    // Nothing of the run is left that root cannot remove.
    for (const ScoreFile& score : kScores) {
      if (score.immutable) test_support::set_immutable(road.work() + "/" + score.name, false);
    }
    std::error_code error;
    fs::remove_all(road.work(), error);
    EXPECT_FALSE(error) << "rm -rf of the game directory: " << error.message();
  }
}

INSTANTIATE_TEST_SUITE_P(FromOutside, EndedWhileTheGamePlays, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

class OrdinaryRoad : public ::testing::TestWithParam<bool> {};

TEST_P(OrdinaryRoad, GivesEveryFileBackAsItWas) {
  const bool as_player = GetParam();
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: to make a player and to set the immutable flag";
  std::optional<test_support::TestUser> made;
  std::optional<Player> player;
  if (as_player) {
    made.emplace();
    if (!made->made()) GTEST_SKIP() << made->failure();
    player = Player{made->uid(), made->gid()};
  }
  CampaignRoad road({.interpreter = Interpreter::shell, .player = player, .umask = kUmask});
  make_scores(road, player);
  const DirectoryFacts before = test_support::facts_of(road.work());
  ASSERT_TRUE(road.finish());
  EXPECT_EQ(test_support::differences(before, test_support::facts_of(road.work())), "")
      << road.session().describe();
  for (const ScoreFile& score : kScores) {
    if (score.immutable) test_support::set_immutable(road.work() + "/" + score.name, false);
  }
}

INSTANTIATE_TEST_SUITE_P(Players, OrdinaryRoad, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AsPlayer" : "AsRoot"; });

}  // namespace
}  // namespace vballs::faults
