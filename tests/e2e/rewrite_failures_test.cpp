// The settings-file rewrite failing on the real disk: a full disk, a
// directory the player may not write, the game directory removed while the
// prompt waits. Each ends the run with its report at the line label of the
// failing step, before any command runs: user.txt and param.dat stay as
// they were, and user.tmp holds what was written out before the failure.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/game_road.h"
#include "tests/e2e/launcher_checks.h"
#include "tests/support/small_disk.h"

namespace vballs::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCount = "42";
// Output reaches user.tmp in blocks of the file's 512-byte buffer.
constexpr std::size_t kBufferBytes = 512;

// The files after a failure of the rewrite: every game file as before the
// run, and user.tmp holding `user_tmp`, or absent when that is none.
::testing::AssertionResult untouched_but_user_tmp(const GameRoad& road,
                                                  const std::optional<std::string>& user_tmp) {
  GameFiles files = road.now();
  std::string faults;
  const GameFile* tmp = find_file(files, "user.tmp");
  if (user_tmp && tmp == nullptr) faults += "user.tmp is missing\n";
  if (!user_tmp && tmp != nullptr) faults += "user.tmp must be absent\n";
  if (user_tmp && tmp != nullptr && tmp->content != *user_tmp) {
    faults += "user.tmp holds " + std::to_string(tmp->content.size()) + " bytes, want " +
              std::to_string(user_tmp->size()) + "\n";
  }
  files.erase("user.tmp");
  ::testing::AssertionResult rest = road.restored(files);
  if (!rest) faults += rest.message();
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults;
}

// A settings file of `lines` lines of 100 bytes, CR LF included.
std::string settings_of(int lines) {
  std::string settings;
  for (int number = 1; number <= lines; ++number) {
    std::string line = "SETTING" + std::to_string(number) + " = ";
    line.resize(98, 'v');
    settings += line + "\r\n";
  }
  return settings;
}

// What lies in the directory of `path`, but for the session's own log of
// standard error.
std::vector<fs::path> entries_beside(const fs::path& path) {
  std::vector<fs::path> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path())) {
    if (!entry.path().filename().string().starts_with("stderr-")) entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

struct LimitCase {
  const char* name;
  // The limit, from the size of the whole rewrite.
  std::size_t (*limit)(std::size_t rewrite_bytes);
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const LimitCase kLimits[] = {
    {"DuringTheCopy", [](std::size_t) -> std::size_t { return 600; }},
    // The last block goes out at the close.
    {"AtTheClose", [](std::size_t bytes) { return bytes - 1; }},
};

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

// ulimit -f: the write that crosses the limit writes what fits, the next
// is refused, as a disk that fills up.
TEST_P(FileSizeLimit, IsADiskFullThatKeepsWhatFitted) {
  const std::string settings = settings_of(100);
  const std::string rewrite = rewritten_settings(settings, kCount);
  const std::size_t limit = GetParam().limit(rewrite.size());
  GameRoad road({.file_size_limit_bytes = limit});
  road.replace_file("user.txt", settings);
  // The copied lines are written at line label 1; the key's line, the two
  // empty lines and the close at 100.
  const std::size_t copied = rewrite.size() - ("NUMBALLS = " + std::string(kCount)).size() - 6;
  const int label = limit < copied / kBufferBytes * kBufferBytes ? 1 : 100;
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(ends_with_report(session, kCount, "Disk full", label));
  EXPECT_TRUE(road.ran_commands(0));
  EXPECT_TRUE(untouched_but_user_tmp(road, rewrite.substr(0, limit)));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

INSTANTIATE_TEST_SUITE_P(Rewrite, FileSizeLimit, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings file of 100 lines of 100 bytes on a tmpfs with one page to
// spare beside the game's files: user.tmp gets that page and no more.
TEST(SmallDisk, FillsUpDuringTheCopy) {
  GameRoad road;
  const std::string settings = settings_of(100);
  road.replace_file("user.txt", settings);
  constexpr std::size_t kPage = 4096;
  std::size_t pages = 1;
  for (const auto& [name, file] : road.before()) pages += (file.content.size() + kPage - 1) / kPage;
  const std::string options = "size=" + std::to_string(pages * kPage);
  test_support::SmallDiskOver disk(road.work_dir(), options.c_str());
  if (!disk.mounted()) GTEST_SKIP() << disk.failure();
  ASSERT_EQ(disk.failure(), "");

  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(ends_with_report(session, kCount, "Disk full", 1));
  EXPECT_TRUE(road.ran_commands(0));
  const std::string rewrite = rewritten_settings(settings, kCount);
  const GameFiles files = road.now();
  const GameFile* tmp = find_file(files, "user.tmp");
  ASSERT_NE(tmp, nullptr);
  EXPECT_GT(tmp->content.size(), 0u);
  EXPECT_LT(tmp->content.size(), rewrite.size());
  EXPECT_EQ(tmp->content, rewrite.substr(0, tmp->content.size())) << "what fitted, in order";
  EXPECT_TRUE(untouched_but_user_tmp(road, tmp->content));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

// The player may read the game's files but not add one: user.tmp cannot be
// made. (Root writes anywhere, so the program runs as nobody.)
TEST(ReadOnlyDirectory, RefusesUserTmpWithAPathFileAccessError) {
  if (!can_run_as_nobody()) GTEST_SKIP() << "root may not become nobody here";
  GameRoad road({.unprivileged = true});
  ASSERT_EQ(::chmod(road.work_dir().c_str(), 0555), 0);
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(ends_with_report(session, kCount, "Path/File access error", 1));
  EXPECT_TRUE(road.ran_commands(0));
  EXPECT_TRUE(untouched_but_user_tmp(road, std::nullopt));
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

// The game directory is deleted while the prompt waits: its files are gone
// with it, and the run must not make a new one anywhere.
TEST(RemovedWorkingDirectory, IsPathNotFound) {
  GameRoad road;
  PtySession& session = road.session();
  ASSERT_TRUE(session.start()) << session.describe();
  ASSERT_TRUE(session.wait_until(shows_title_and_prompt)) << session.describe();
  const fs::path work = road.work_dir();
  fs::remove_all(work);
  const std::vector<fs::path> left = entries_beside(work);
  ASSERT_TRUE(ends_with_report(session, kCount, "Path not found", 1));
  EXPECT_TRUE(road.interpreter().runs().empty());
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(entries_beside(work), left) << "nothing made beside the removed directory";
  EXPECT_TRUE(terminal_given_back(session)) << session.describe();
}

}  // namespace
}  // namespace vballs::e2e
