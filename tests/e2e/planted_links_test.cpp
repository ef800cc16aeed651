// A game directory that someone else may write (a shared machine, a
// group-writable games folder), with a symbolic link planted as user.tmp or
// user.txt. DOS has no links: the run refuses the link as no file, with
// "Path/File access error" at line label 1, before any command. What the
// link points to is neither read nor written, nothing of it reaches the
// game directory, and the player's files stay as they were. As root and as
// an ordinary player (nobody, when the tests run as root).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_files.h"

namespace vballs::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr std::string_view kSecret = "secret-4a1f-known-to-no-game";

// The entries of a directory as lstat sees them, links not followed: a
// plain file as its mode and bytes, a link as its target.
std::map<std::string, std::string> entries_of(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const std::string& name : test_support::names_in(dir)) {
    const std::string path = dir + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      entries[name] = "link to " + fs::read_symlink(path).string();
    } else if (S_ISREG(st.st_mode)) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o ", static_cast<unsigned>(st.st_mode & 07777));
      entries[name] = std::string("file ") + mode + test_support::read_file(path);
    } else {
      entries[name] = "other";
    }
  }
  return entries;
}

// What differs between two states of a directory, by name.
::testing::AssertionResult same_entries(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after) {
  std::string faults;
  for (const auto& [name, entry] : before) {
    auto now = after.find(name);
    if (now == after.end()) {
      faults += name + " is gone\n";
    } else if (now->second != entry) {
      faults +=
          name + " changed: [" + entry.substr(0, 60) + "] -> [" + now->second.substr(0, 60) + "]\n";
    }
  }
  for (const auto& [name, entry] : after) {
    if (!before.contains(name)) faults += name + " is new: [" + entry.substr(0, 60) + "]\n";
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults;
}

// The plain files of `dir` (not through links) that hold the secret.
std::string files_holding_the_secret(const std::string& dir) {
  std::string found;
  for (const auto& [name, entry] : entries_of(dir)) {
    if (entry.starts_with("file ") && entry.find(kSecret) != std::string::npos) found += name + " ";
  }
  return found;
}

struct Player {
  const char* name;
  bool unprivileged;
};

enum class Target {
  outside_file,    // a file of the player's beyond the game directory (~/.bashrc)
  outside_secret,  // a file that only its owner may read: root's, or the player's own
  inside_file,     // another file of the game directory
};

struct Plant {
  const char* name;
  const char* link;  // the game's file that the link stands in for
  Target target;
};

struct Case {
  Player player;
  Plant plant;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.plant.name << c.player.name; }

constexpr Player kPlayers[] = {{"AsRoot", false}, {"AsAPlayer", true}};
constexpr Plant kPlants[] = {
    {"UserTmpToAFileOutside", "user.tmp", Target::outside_file},
    {"UserTxtToASecretOutside", "user.txt", Target::outside_secret},
    {"UserTmpToAFileInside", "user.tmp", Target::inside_file},
    {"UserTxtToAFileInside", "user.txt", Target::inside_file},
};

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (const Plant& plant : kPlants) {
    for (const Player& player : kPlayers) cases.push_back({player, plant});
  }
  return cases;
}

class PlantedLink : public ::testing::TestWithParam<Case> {};

TEST_P(PlantedLink, IsRefusedAndWhatItPointsToIsUntouched) {
  const Case& c = GetParam();
  if (c.player.unprivileged && !can_run_as_nobody()) {
    GTEST_SKIP() << "root may not become nobody here";
  }
  GameRoad road({.unprivileged = c.player.unprivileged});
  const std::string work = road.work_dir();

  // Outside: a directory the player may enter, with the player's own
  // shell settings and a secret only its owner may read.
  test_support::ScratchDir outside;
  const std::string bashrc = outside / "bashrc";
  const std::string secret = outside / "secret";
  test_support::write_file(bashrc, "alias ls='ls -F'\n", 0644);
  test_support::write_file(secret, std::string(kSecret) + "\n", 0600);
  ASSERT_EQ(::chmod(outside.path().c_str(), 0755), 0);

  std::string target;
  switch (c.plant.target) {
    case Target::outside_file:
      target = bashrc;
      break;
    case Target::outside_secret:
      target = secret;
      break;
    case Target::inside_file:
      // user.tmp over the parameter file; user.txt over a copy of itself.
      target = c.plant.link == std::string_view("user.tmp") ? "param.dat" : "settings.old";
      if (target == "settings.old") fs::copy_file(fs::path(work) / "user.txt", work + "/" + target);
      break;
  }
  fs::remove(fs::path(work) / c.plant.link);
  fs::create_symlink(target, fs::path(work) / c.plant.link);
  if (c.player.unprivileged && ::geteuid() == 0) {
    // The player's own files, and a game directory the player may write.
    for (const std::string& path : {outside.path(), bashrc, secret, work}) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(work)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
  }
  const auto game_before = entries_of(work);
  const auto outside_before = entries_of(outside.path());

  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(ends_with_report(session, "42", "Path/File access error", 1));
  EXPECT_TRUE(road.ran_commands(0));
  EXPECT_TRUE(same_entries(game_before, entries_of(work))) << "the game directory";
  EXPECT_TRUE(same_entries(outside_before, entries_of(outside.path()))) << "outside";
  EXPECT_EQ(files_holding_the_secret(work), "");
  EXPECT_EQ(session.screen().find_row(kSecret), 0) << session.describe();
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

INSTANTIATE_TEST_SUITE_P(Rewrite, PlantedLink, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) {
                           return std::string(info.param.plant.name) + info.param.player.name;
                         });

}  // namespace
}  // namespace vballs::e2e
