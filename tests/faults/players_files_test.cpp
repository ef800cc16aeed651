// Nothing of the player's lost, nothing disclosed. Whole runs of the real
// program with vballs-shell and the stand-in game, in a game directory as
// players keep them: with the player's own backups, with DOS media copied
// beside files edited here, and shared with others (sticky and writable by
// all, as /var/games often is), where a second user plants names. Every
// entry's kind, bytes, mode, owner, group and flags are compared before and
// after, and what the second user can read is looked at, during the game
// and after it. As root and as a player (nobody, when the tests run as
// root).

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/faults/campaign_road.h"
#include "tests/faults/second_user.h"
#include "tests/support/test_files.h"

namespace vballs::faults {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

constexpr std::string_view kSecret = "SECRET = 5c2e-known-to-the-player-alone";
constexpr uid_t kNobody = 65534;

// One entry as lstat sees it, links not followed.
struct Entry {
  std::string kind;     // file, directory, link, other
  std::string content;  // a file's bytes, a link's target
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  std::optional<int> flags;  // the file system's (immutable and the like)
  friend bool operator==(const Entry&, const Entry&) = default;
};

std::optional<int> flags_of(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  int flags = 0;
  const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return got ? std::optional(flags) : std::nullopt;
}

// Every entry of the directories, and the directories themselves, by path.
std::map<std::string, Entry> entries_of(const std::vector<std::string>& directories) {
  std::map<std::string, Entry> entries;
  const auto add = [&](const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    Entry e{"other", "", static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid, {}};
    if (S_ISREG(st.st_mode)) {
      e.kind = "file";
      e.content = read_file(path);
    } else if (S_ISDIR(st.st_mode)) {
      e.kind = "directory";
    } else if (S_ISLNK(st.st_mode)) {
      e.kind = "link";
      e.content = fs::read_symlink(path).string();
    }
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) e.flags = flags_of(path);
    entries[path] = e;
  };
  for (const std::string& directory : directories) {
    add(directory);
    for (const std::string& name : test_support::names_in(directory)) add(directory + "/" + name);
  }
  return entries;
}

std::string shown(const Entry& e) {
  char mode[16];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(e.mode));
  std::string text = e.kind + " " + mode + " " + std::to_string(e.owner) + ":" +
                     std::to_string(e.group) + " flags " +
                     (e.flags ? std::to_string(*e.flags) : std::string("-"));
  if (!e.content.empty()) text += " [" + e.content.substr(0, 40) + "]";
  return text;
}

::testing::AssertionResult as_found(const std::map<std::string, Entry>& before,
                                    const std::map<std::string, Entry>& after) {
  std::string faults;
  for (const auto& [path, entry] : before) {
    auto now = after.find(path);
    if (now == after.end()) {
      faults += path + " is gone (" + shown(entry) + ")\n";
    } else if (!(now->second == entry)) {
      faults += path + " changed: " + shown(entry) + " -> " + shown(now->second) + "\n";
    }
  }
  for (const auto& [path, entry] : after) {
    if (!before.contains(path)) faults += path + " is new: " + shown(entry) + "\n";
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults;
}

// What a case plants, and where.
struct World {
  std::string work;   // the game directory, shared
  std::string home;   // the player's HOME
  std::string other;  // the second user's own directory, elsewhere
  uid_t player = 0;   // and the player's own group of the same number
  const SecondUser& second;
};

void give(const std::string& path, uid_t owner, gid_t group) {
  ASSERT_EQ(::lchown(path.c_str(), owner, group), 0) << path;
}

struct Player {
  const char* name;
  bool unprivileged;
};

struct Case {
  const char* name;
  void (*plant)(const World&);
  // The report that ends the run at line label 1 before any command, or
  // none: the whole road, the second user looking while the game runs.
  const char* report;
};

const Case kCases[] = {
    // The player's own backup, or one that an earlier run left: the swap's
    // renames would be refused and the restore's erases would remove the
    // player's files.
    {"ThePlayersOwnUserBak",
     [](const World& w) {
       write_file(w.work + "/user.bak", "MY OWN BACKUP\r\n", 0600);
       give(w.work + "/user.bak", w.player, w.player);
     },
     "File already exists"},
    {"AParamBakOfAnEarlierRunInUpperCase",
     [](const World& w) {
       write_file(w.work + "/PARAM.BAK", "OLDER PARAMETERS\r\n", 0644);
       give(w.work + "/PARAM.BAK", w.player, w.player);
     },
     "File already exists"},
    {"ADirectoryNamedUserBak",
     [](const World& w) {
       ASSERT_EQ(::mkdir((w.work + "/User.Bak").c_str(), 0755), 0);
       give(w.work + "/User.Bak", w.player, w.player);
     },
     "File already exists"},
    // Another user plants two links: the player's user.txt and param.dat
    // would vanish.
    {"LinksPlantedAsBothBackups",
     [](const World& w) {
       for (const char* name : {"user.bak", "param.bak"}) {
         const std::string link = w.work + "/" + name;
         ASSERT_EQ(::symlink((w.other + "/" + name).c_str(), link.c_str()), 0);
         give(link, w.second.uid(), w.second.gid());
       }
     },
     "File already exists"},
    // A copy from DOS media beside a file edited here: DOS cannot hold the
    // pair, and the lower-case file would be lost.
    {"TheSettingsInTwoLetterCases",
     [](const World& w) {
       write_file(w.work + "/USER.TXT", "SETTINGS FROM THE FLOPPY\r\n", 0600);
       give(w.work + "/USER.TXT", w.player, w.player);
     },
     "Path/File access error"},
    {"TheParametersInTwoLetterCases",
     [](const World& w) {
       write_file(w.work + "/PARAM.DAT", "PARAMETERS PLANTED\r\n", 0644);
       give(w.work + "/PARAM.DAT", w.second.uid(), w.second.gid());
     },
     "Path/File access error"},
    {"TwoUserTmpsPlanted",
     [](const World& w) {
       for (const char* name : {"user.tmp", "USER.TMP"}) {
         write_file(w.work + "/" + name, "", 0666);
         give(w.work + "/" + name, w.second.uid(), w.second.gid());
       }
     },
     "Path/File access error"},
    // Another user's user.tmp, writable by all, with a second link kept in
    // that user's own directory: the settings appended would be theirs.
    {"AnotherUsersUserTmpWithALinkKeptElsewhere",
     [](const World& w) {
       const std::string tmp = w.work + "/user.tmp";
       write_file(tmp, "", 0666);
       give(tmp, w.second.uid(), w.second.gid());
       ASSERT_EQ(::link(tmp.c_str(), (w.other + "/kept").c_str()), 0);
     },
     "Permission denied"},
    // A user.tmp that is the player's own shell settings under a second
    // name.
    {"AUserTmpLinkedToTheProfile",
     [](const World& w) {
       const std::string profile = w.home + "/.profile";
       write_file(profile, "PATH=\"$HOME/bin:$PATH\"\n", 0644);
       give(profile, w.player, w.player);
       ASSERT_EQ(::link(profile.c_str(), (w.work + "/user.tmp").c_str()), 0);
     },
     "Permission denied"},
    // A set-group-ID directory of the second user's group: a new user.tmp
    // takes that group, while its group bits come from user.txt (0640, the
    // player's own group).
    {"ASetGroupIdDirectoryOfAnotherGroup",
     [](const World& w) {
       give(w.work, 0, w.second.gid());
       ASSERT_EQ(::chmod(w.work.c_str(), 03777), 0);
       ASSERT_EQ(::chmod((w.work + "/user.txt").c_str(), 0640), 0);
     },
     nullptr},
};

constexpr Player kPlayers[] = {{"AsRoot", false}, {"AsAPlayer", true}};

struct PlayerRun {
  Player player;
  Case files;
};

void PrintTo(const PlayerRun& r, std::ostream* os) { *os << r.files.name << r.player.name; }

std::vector<PlayerRun> all_runs() {
  std::vector<PlayerRun> runs;
  for (const Case& c : kCases) {
    for (const Player& p : kPlayers) runs.push_back({p, c});
  }
  return runs;
}

// The regular files and links among the entries, which the second user
// tries to read.
std::vector<std::string> readable_paths(const std::map<std::string, Entry>& entries) {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : entries) {
    if (entry.kind == "file" || entry.kind == "link") paths.push_back(path);
  }
  return paths;
}

class PlayersFiles : public ::testing::TestWithParam<PlayerRun> {};

TEST_P(PlayersFiles, AreAllKeptAndNoneDisclosed) {
  const PlayerRun& r = GetParam();
  const SecondUser second;
  if (!second.why_not().empty()) GTEST_SKIP() << second.why_not();
  if (r.player.unprivileged && !e2e::can_run_as_nobody()) {
    GTEST_SKIP() << "root may not become nobody here";
  }
  const bool whole_road = r.files.report == nullptr;
  CampaignRoad road({.interpreter = Interpreter::shell,
                     .game = Game::changing,
                     .game_holds = whole_road,
                     .unprivileged = r.player.unprivileged});
  const World w{road.work(), road.home(), road.scratch().subdir("other"),
                r.player.unprivileged ? kNobody : 0, second};

  // The player's settings carry a line that is the player's alone; the
  // game directory is shared, and the second user's directory is its own.
  const std::string settings = w.work + "/user.txt";
  write_file(settings, std::string(kSecret) + "\r\n" + read_file(settings), 0600);
  for (const fs::directory_entry& entry : fs::directory_iterator(w.work)) {
    give(entry.path().string(), w.player, w.player);
  }
  give(w.work, 0, 0);
  ASSERT_EQ(::chmod(w.work.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(road.scratch().path().c_str(), 0711), 0);
  give(w.other, second.uid(), second.gid());
  ASSERT_EQ(::chmod(w.other.c_str(), 0700), 0);
  r.files.plant(w);
  if (::testing::Test::HasFatalFailure()) return;

  const std::vector<std::string> watched = {w.work, w.home, w.other};
  const auto before = entries_of(watched);

  if (whole_road) {
    ASSERT_TRUE(road.reach({Moment::game}));
    // The rewritten settings are in place as user.txt now.
    EXPECT_NE(read_file(settings).find(kSecret), std::string::npos);
    EXPECT_EQ(second.reads_secret_in(readable_paths(entries_of(watched)), kSecret), "")
        << "while the game runs";
    ASSERT_TRUE(road.finish());
  } else {
    ASSERT_TRUE(e2e::ends_with_report(road.session(), kCount, r.files.report, 1));
    EXPECT_EQ(road.met(), std::nullopt) << "the game ran";
  }
  const auto after = entries_of(watched);
  EXPECT_TRUE(as_found(before, after));
  EXPECT_EQ(second.reads_secret_in(readable_paths(after), kSecret), "") << "after the run";
  EXPECT_EQ(road.session().screen().find_row(kSecret), 0) << road.session().describe();
}

INSTANTIATE_TEST_SUITE_P(GameDirectories, PlayersFiles, ::testing::ValuesIn(all_runs()),
                         [](const auto& info) {
                           return std::string(info.param.files.name) + info.param.player.name;
                         });

}  // namespace
}  // namespace vballs::faults
