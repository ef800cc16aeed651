// LOADHIGH through the real vballs-shell: finding the program, running a
// native one, and handing a DOS one to DOSBox (here a stand-in that records
// how it was called; the real DOSBox runs in dosbox_road_test.cpp).

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/shell/shell_test_support.h"

namespace vballs::shell::testing {
namespace {

// A native program that notes its name and parameters in RAN.TXT.
std::string recording_script(const std::string& label, int exit_status = 0) {
  // "$*" joins separate parameters with one blank each, and echo leaves a blank after the label
  // when there are none: hence "vortano.exe \n" and "vortano.exe /fast level=2\n" in the cases
  // below. RAN.TXT is a relative name, so it lands in the directory the program was started in.
  return "#!/bin/sh\necho \"" + label + " $*\" > RAN.TXT\nexit " + std::to_string(exit_status) +
         "\n";
}

// Begins with the two-byte signature of a DOS executable; the rest is filler, since nothing here
// executes it.
constexpr const char* kMz = "MZ, a DOS program";

struct FindCase {
  const char* what;
  // Only the names count: the contents are empty and the loop ignores them.
  FileSet scripts;  // each made a recording script labelled with its own name
  const char* command;
  const char* ran;  // RAN.TXT afterwards; nullptr: nothing ran
  // All that the shell printed: empty when a program ran, since the script's echo goes to RAN.TXT.
  const char* output;
};

TEST(LoadhighCommandTest, FindsTheProgramAsDosDoes) {
  const FindCase cases[] = {
      {"exact name", {{"vortano.exe", ""}}, "loadhigh vortano.exe", "vortano.exe \n", ""},
      {"case-insensitively", {{"VORTANO.EXE", ""}}, "loadhigh vortano.exe", "VORTANO.EXE \n", ""},
      {"LH is LOADHIGH", {{"vortano.exe", ""}}, "LH VORTANO.EXE", "vortano.exe \n", ""},
      {"parameters",
       {{"vortano.exe", ""}},
       "lh vortano.exe /fast  level=2",
       "vortano.exe /fast level=2\n",
       ""},
      {"memory options are passed over",
       {{"vortano.exe", ""}},
       "lh /L:1,16384 /S vortano.exe",
       "vortano.exe \n",
       ""},
      {"no extension: .COM first",
       {{"game.com", ""}, {"game.exe", ""}, {"game.bat", ""}},
       "lh game",
       "game.com \n",
       ""},
      {"then .EXE", {{"game.exe", ""}, {"game.bat", ""}}, "lh game", "game.exe \n", ""},
      {"then .BAT", {{"game.bat", ""}}, "lh game", "game.bat \n", ""},
      {"a native program by its host name", {{"my-game", ""}}, "lh my-game", "my-game \n", ""},
      {"missing",
       {{"other.exe", ""}},
       "loadhigh vortano.exe",
       nullptr,
       "Bad command or file name\n"},
      {"wildcards run nothing",
       {{"vortano.exe", ""}},
       "loadhigh vort*.exe",
       nullptr,
       "Bad command or file name\n"},
      {"no program", {}, "loadhigh", nullptr, "Required parameter missing\n"},
      {"an unknown switch",
       {{"vortano.exe", ""}},
       "lh /x vortano.exe",
       nullptr,
       "Invalid switch - /x\n"},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new directory, so a RAN.TXT left by an earlier one cannot pass for its own.
    ScratchDir dir;
    // The label is the host name in its own letter case, so RAN.TXT tells which file was picked:
    // with game.com, game.exe and game.bat all present, "lh game" must leave "game.com \n".
    for (const auto& [name, unused] : c.scripts)
      write_file(dir / name, recording_script(name), 0755);
    const ShellRun run = run_shell(dir.path(), c.command);
    EXPECT_EQ(run.output, c.output);
    // Every script creates RAN.TXT before it exits, so its absence proves that none ran.
    if (c.ran == nullptr) {
      EXPECT_FALSE(exists(dir / "RAN.TXT"));
    } else {
      EXPECT_EQ(read_file(dir / "RAN.TXT"), c.ran);
    }
  }
}

TEST(LoadhighCommandTest, ANativeProgramsExitStatusComesBack) {
  ScratchDir dir;
  write_file(dir / "vortano.exe", recording_script("v", 3), 0755);
  // Status 3 is neither success nor the common 1 for failure, so it must be the program's own.
  EXPECT_EQ(run_shell(dir.path(), "loadhigh vortano.exe").status, 3);
}

TEST(LoadhighCommandTest, ANativeProgramWithoutItsRunBitIsRefused) {
  ScratchDir dir;
  // A valid script without an execute bit: the missing RAN.TXT shows that it was not run by some
  // other way, such as through sh.
  write_file(dir / "vortano.exe", recording_script("v"), 0644);
  EXPECT_EQ(run_shell(dir.path(), "loadhigh vortano.exe").output, "Access denied\n");
  EXPECT_FALSE(exists(dir / "RAN.TXT"));
}

TEST(LoadhighCommandTest, ADosProgramWithoutDosboxSaysHowToInstallIt) {
  ScratchDir dir;
  write_file(dir / "vortano.exe", kMz);
  RunOptions options;
  // PATH holds only a directory that was never made, so a DOSBox installed on the machine cannot
  // be found.
  options.settings = {"PATH=" + dir.path() + "/no-such-dir"};
  const ShellRun run = run_shell(dir.path(), "loadhigh vortano.exe", options);
  EXPECT_EQ(run.output,
            "VORTANO.EXE is a DOS program: it runs in DOSBox, which was not found on PATH.\n"
            "Install DOSBox with \"sudo apt-get install dosbox\" and try again.\n");
  // The status is 0 although the program did not run: only the output tells.
  EXPECT_EQ(run.status, 0);
}

// A stand-in DOSBox on PATH that writes its arguments, one a line, and
// takes a moment, so that the interpreter is seen to wait for it.
class StandInDosbox {
 public:
  explicit StandInDosbox(const ScratchDir& dir) : bin_(dir / "bin") {
    std::filesystem::create_directory(bin_);
    // The sleep comes before the file is written: a shell that did not wait would return before
    // DOSBOX.ARGS exists, and reading it would fail the test. "$@" keeps an argument with blanks
    // whole, so "MOUNT C ." takes one line, not three.
    write_file(bin_ + "/dosbox",
               "#!/bin/sh\nsleep 0.2\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
               "DOSBOX.ARGS\n",
               0755);
  }
  RunOptions options() const {
    RunOptions options;
    options.settings = {"PATH=" + bin_ + ":/usr/bin:/bin", "SDL_VIDEODRIVER=dummy"};
    return options;
  }

 private:
  std::string bin_;
};

TEST(LoadhighCommandTest, ADosProgramRunsInDosboxOnTheCurrentDirectory) {
  const struct {
    const char* what;
    const char* file;
    const char* content;
    const char* command;
    // One argument a line, in order: each -c is followed by the DOS command it carries. C: must be
    // mounted before it is made current, and EXIT comes last so that DOSBox closes when the
    // program ends.
    const char* arguments;
  } cases[] = {
      {"MZ executable", "vortano.exe", kMz, "loadhigh vortano.exe",
       "-userconf\n-noautoexec\n-c\nMOUNT C .\n-c\nC:\n-c\nC:\\VORTANO.EXE\n-c\nEXIT\n"},
      {"found case-insensitively, with parameters", "Vortano.Exe", kMz, "lh VORTANO /fast",
       "-userconf\n-noautoexec\n-c\nMOUNT C .\n-c\nC:\n-c\nC:\\VORTANO.EXE /fast\n-c\nEXIT\n"},
      {"a .COM image without a header", "game.com", "\xb4\x4c\xcd\x21", "lh game",
       "-userconf\n-noautoexec\n-c\nMOUNT C .\n-c\nC:\n-c\nC:\\GAME.COM\n-c\nEXIT\n"},
      {"a batch file is CALLed, so that EXIT still follows", "play.bat", "@echo off\r\n", "lh play",
       "-userconf\n-noautoexec\n-c\nMOUNT C .\n-c\nC:\n-c\nCALL C:\\PLAY.BAT\n-c\nEXIT\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // Must exist before the shell runs; its bin directory lies inside the game's directory.
    const StandInDosbox dosbox(dir);
    write_file(dir / c.file, c.content);
    const ShellRun run = run_shell(dir.path(), c.command, dosbox.options());
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "DOSBOX.ARGS"), c.arguments);
  }
}

TEST(LoadhighCommandTest, AProgramElsewhereIsReachedThroughDriveD) {
  ScratchDir dir;
  const StandInDosbox dosbox(dir);
  std::filesystem::create_directory(dir / "GAME");
  write_file(dir / "GAME/VORTANO.EXE", kMz);
  // Typed in lower case, found as GAME/VORTANO.EXE. C: stays the current drive, on the directory
  // the shell was started in, while D: is the program's own directory, mounted by its quoted host
  // path. Only the arguments are checked, so the run's result is dropped.
  run_shell(dir.path(), "loadhigh game\\vortano.exe", dosbox.options());
  EXPECT_EQ(read_file(dir / "DOSBOX.ARGS"),
            "-userconf\n-noautoexec\n-c\nMOUNT C .\n-c\nMOUNT D \"" + dir.path() +
                "/GAME\"\n-c\nC:\n-c\nD:\\VORTANO.EXE\n-c\nEXIT\n");
}

// A program in the game's directory named dosbox must not be taken for
// DOSBox through an empty or relative PATH entry.
TEST(LoadhighCommandTest, DosboxIsNeverTakenFromARelativePathEntry) {
  ScratchDir dir;
  write_file(dir / "vortano.exe", kMz);
  write_file(dir / "dosbox", "#!/bin/sh\ntouch PLANTED\n", 0755);
  RunOptions options;
  // The empty entry before the first colon means the current directory, just as "." does, and the
  // shell runs where the planted dosbox lies: either entry would lead to it.
  options.settings = {"PATH=:.:" + dir.path() + "/no-such-dir"};
  const ShellRun run = run_shell(dir.path(), "loadhigh vortano.exe", options);
  EXPECT_NE(run.output.find("not found on PATH"), std::string::npos) << run.output;
  // The planted script would have made this file, so its absence shows that it was not started
  // even once.
  EXPECT_FALSE(exists(dir / "PLANTED"));
}

}  // namespace
}  // namespace vballs::shell::testing
