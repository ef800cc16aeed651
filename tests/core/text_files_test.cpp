// DOS-style text files against the fake machine's in-memory files: the line
// rules byte by byte, the append position, the output buffer and the
// failures.

#include "host/text_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "platform/dos_name_case.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/fake_run.h"
#include "tests/support/run_report.h"

namespace vballs::host {
namespace {

using fake::FakePlatform;
using test_support::exit_code_of;
using test_support::redirect;
using test_support::reported_error;
using namespace std::string_literals;

class Files : public ::testing::Test, protected test_support::RedirectedMachine {
 protected:
  // Runs `steps`; returns the message of the error that ended the run, or
  // "" when they returned.
  template <typename Steps>
  std::string run(Steps steps) {
    return exit_code_of(steps) ? reported_error(machine.output) : "";
  }
};

// ---- Reading lines -----------------------------------------------------------

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // then "Input past end of file"
};

const LineCase kLineCases[] = {
    {"CR LF ends a line", "one\r\ntwo\r\n", {"one", "two"}},
    {"CR alone ends a line", "one\rtwo\r", {"one", "two"}},
    {"LF alone is text: one line for the whole file", "one\ntwo\n", {"one\ntwo\n"}},
    {"CR after a taken LF is text", "one\n\rtwo\r\nthree", {"one\n\rtwo", "three"}},
    {"a CR after the CR LF that ended a line is an empty line", "a\r\n\rb", {"a", "", "b"}},
    {"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
    {"the LF after a CR belongs to it, only one", "a\r\n\nb\r", {"a", "\nb"}},
    {"LF CR CR: the second CR ends the line", "\n\r\rx", {"\n\r", "x"}},
    {"NUL is dropped", "o\0ne\r\n\0\r\n"s, {"one", ""}},
    {"Ctrl+Z inside a line ends it and the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
    {"Ctrl+Z at the end", "one\r\ntwo\r\n\x1A", {"one", "two"}},
    {"Ctrl+Z right after a CR", "one\r\x1A\n", {"one"}},
    {"Ctrl+Z at the start", "\x1Aone\r\n", {}},
    {"no line end at the end", "one\r\ntwo", {"one", "two"}},
    {"empty file", "", {}},
    {"a lone line end", "\r\n", {""}},
    {"codes above 127 are text", "\xFF\xB0\x80\r\n", {"\xFF\xB0\x80"}},
};

TEST_F(Files, LinesFollowTheDosRules) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.name);
    FakePlatform m;
    redirect(m);
    m.files["USER.TXT"].bytes = c.bytes;
    Host h{m};
    std::vector<std::string> lines;
    std::vector<std::uint32_t> lengths;
    const bool ended = exit_code_of([&] {
                         h.files.open_for_reading("user.txt", 1);
                         h.files.open_for_appending("copy.txt", 2);
                         for (int i = 0; i < 10; ++i) {
                           TextLine line = h.files.read_line(1);
                           lines.emplace_back(line.head.view());
                           lengths.push_back(line.length);
                           h.files.write_line(2, line);
                         }
                       }).has_value();
    ASSERT_TRUE(ended) << "no end of file";
    EXPECT_EQ(reported_error(m.output), "Input past end of file");
    EXPECT_EQ(lines, c.lines);
    std::string copy;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(lengths[i], c.lines[i].size());
      copy += c.lines[i] + "\r\n";
    }
    // The failure closed the files, with the copy's pending output written.
    EXPECT_EQ(m.file("COPY.TXT"), copy);
    EXPECT_EQ(m.open_count(), 0);
  }
}

TEST_F(Files, ALineOfAMegabyteIsReadAndWrittenWhole) {
  // Text with NULs (dropped) and LF CR pairs (kept) all through it.
  std::string expected;
  std::string bytes;
  for (std::size_t i = 0; expected.size() < (1u << 20); ++i) {
    char c = static_cast<char>('A' + i % 26);
    bytes += c;
    expected += c;
    if (i % 1000 == 999) {
      bytes += "\0\n\r"s;
      expected += "\n\r";
    }
  }
  machine.files["USER.TXT"].bytes = bytes + "\r\nnext\r\n";
  std::string error = run([&] {
    host.files.open_for_reading("user.txt", 1);
    host.files.open_for_appending("user.tmp", 2);
    TextLine line = host.files.read_line(1);
    EXPECT_EQ(line.length, expected.size());
    EXPECT_EQ(line.head.view(), expected.substr(0, kTextMax));
    EXPECT_EQ(line.first(11), expected.substr(0, 11));
    host.files.write_line(2, line);
    TextLine next = host.files.read_line(1);
    EXPECT_EQ(next.head.view(), "next");
    host.files.write_line(2, next);
    host.files.close_all();
  });
  EXPECT_EQ(error, "");
  EXPECT_EQ(machine.file("USER.TMP"), expected + "\r\nnext\r\n");
}

// A break while a long line is read, or copied again from its file, takes
// effect a few dozen kilobytes on, not at the line's end: the line may be
// gigabytes of NULs in a sparse file.
TEST_F(Files, ABreakWhileALongLineIsReadOrCopiedIsTakenWithinAFewBlocks) {
  struct CountedReads : FakePlatform {
    platform::FileRead read_file(int handle, std::uint32_t offset,
                                 std::span<std::uint8_t> into) override {
      ++reads;
      return FakePlatform::read_file(handle, offset, into);
    }
    std::size_t reads = 0;
  };
  constexpr std::size_t kLine = 4u << 20;  // 8192 blocks
  constexpr std::size_t kBlocksAtMost = 129;
  for (const bool while_copying : {false, true}) {
    SCOPED_TRACE(while_copying ? "copied again" : "read");
    CountedReads m;
    redirect(m);
    m.files["USER.TXT"].bytes = std::string(kLine, 'x') + "\r\n";
    Host h{m};
    std::size_t reads_at_the_break = 0;
    const std::optional<int> code = exit_code_of([&] {
      h.files.open_for_reading("user.txt", 1);
      h.files.open_for_appending("user.tmp", 2);
      if (!while_copying) {
        reads_at_the_break = m.reads;
        m.note(platform::KeyboardNote::ctrl_break);
      }
      const TextLine line = h.files.read_line(1);
      if (while_copying) {
        reads_at_the_break = m.reads;
        m.note(platform::KeyboardNote::ctrl_break);
      }
      h.files.write_line(2, line);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(m.output, "*Break*");
    EXPECT_LE(m.reads - reads_at_the_break, kBlocksAtMost);
    EXPECT_EQ(m.open_count(), 0);
  }
}

// ---- Appending ---------------------------------------------------------------

struct AppendCase {
  const char* name;
  std::optional<std::string> before;  // none: the file does not exist
  std::string after;                  // once "NEW" has been written as a line
};

std::string filler(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

std::string with_ctrl_z_at(std::size_t size, std::size_t at) {
  std::string s = filler(size);
  s[at] = '\x1A';
  return s;
}

// \032 is Ctrl+Z (26), written in octal where a letter follows it.
const AppendCase kAppendCases[] = {
    {"a missing file is created", std::nullopt, "NEW\r\n"},
    {"an empty file", "", "NEW\r\n"},
    {"a plain file keeps its content", "old\r\n", "old\r\nNEW\r\n"},
    {"a Ctrl+Z at the end is overwritten", "old\r\n\x1A", "old\r\nNEW\r\n"},
    {"bytes past the Ctrl+Z that the output does not reach stay", "ab\032cdefghij",
     "abNEW\r\nghij"},
    {"the first of two Ctrl+Z", "a\032b\032", "aNEW\r\n"},
    {"a Ctrl+Z at the very start", "\032old", "NEW\r\n"},
    // The window is the last 128 bytes: 200 - 128 = 72 is its first byte.
    {"a Ctrl+Z just before the window is not seen", with_ctrl_z_at(200, 71),
     with_ctrl_z_at(200, 71) + "NEW\r\n"},
    {"a Ctrl+Z at the window's first byte", with_ctrl_z_at(200, 72),
     filler(200).substr(0, 72) + "NEW\r\n" + filler(200).substr(77)},
    {"a file of 128 bytes is searched from its start", with_ctrl_z_at(128, 0),
     "NEW\r\n" + filler(128).substr(5)},
    {"a file of 129 bytes is not searched at its first byte", with_ctrl_z_at(129, 0),
     with_ctrl_z_at(129, 0) + "NEW\r\n"},
};

TEST_F(Files, AppendingStartsAtTheFirstCtrlZOfTheLast128Bytes) {
  for (const AppendCase& c : kAppendCases) {
    SCOPED_TRACE(c.name);
    FakePlatform m;
    if (c.before) m.files["USER.TMP"].bytes = *c.before;
    Host h{m};
    h.files.open_for_appending("user.tmp", 2);
    h.files.write_line(2, "NEW");
    h.files.close_all();
    EXPECT_EQ(m.file("USER.TMP"), c.after);
    EXPECT_EQ(m.open_count(), 0);
  }
}

TEST_F(Files, OutputReachesTheDiskIn512ByteBuffers) {
  host.files.open_for_appending("user.tmp", 2);
  host.files.write_text(2, std::string(511, 'x'));
  EXPECT_EQ(machine.file("USER.TMP"), "");
  host.files.write_text(2, "y");
  EXPECT_EQ(machine.file("USER.TMP"), std::string(511, 'x') + "y");
  host.files.write_line(2, "z");  // three bytes, pending
  EXPECT_EQ(machine.file("USER.TMP").size(), 512u);
  host.files.close_all();
  EXPECT_EQ(machine.file("USER.TMP"), std::string(511, 'x') + "yz\r\n");
}

TEST_F(Files, WriteTextAddsNothingAndWriteLineAddsCrLf) {
  host.files.open_for_appending("user.tmp", 2);
  host.files.write_text(2, "NUMBALLS = ");
  host.files.write_line(2, "12");
  host.files.write_line(2, "");
  host.files.close_all();
  EXPECT_EQ(machine.file("USER.TMP"), "NUMBALLS = 12\r\n\r\n");  // and no Ctrl+Z
}

TEST_F(Files, CloseAllWithNothingOpenDoesNothing) {
  EXPECT_EQ(run([&] { host.files.close_all(); }), "");
  EXPECT_EQ(host.files.close_all_quietly(), RunError::none);
}

TEST_F(Files, ClosedNumbersCanBeOpenedAgain) {
  machine.files["USER.TXT"].bytes = "a\r\nb\r\n";
  host.files.open_for_reading("user.txt", 1);
  EXPECT_EQ(host.files.read_line(1).head.view(), "a");
  host.files.close_all();
  host.files.open_for_reading("user.txt", 1);
  EXPECT_EQ(host.files.read_line(1).head.view(), "a");  // from the start again
}

// A name's bytes follow the one rule of DOS names (platform/dos_file_name.h),
// with the dot and the path's separators besides; bytes from 128 on are
// taken and have no case.
TEST_F(Files, NamesTheRuleTakesReachTheMachine) {
  for (const char* name : {"game\\user.txt", "game/user.txt", "../user.txt", "caf\x82.txt",
                           "\xE5tude.dat", "a~b!c_d.$$$"}) {
    SCOPED_TRACE(name);
    FakePlatform m;
    Host h{m};
    h.files.open_for_appending(name, 1);
    h.files.close_all();
    std::string upper(name);
    for (char& c : upper) c = platform::dos_upper(c);
    EXPECT_EQ(m.files.count(upper), 1u);  // kept under its DOS name
  }
  // caf\x82 (e-acute) and caf\x90 (E-acute) are two names, not one in two cases.
  machine.files["CAF\x82.TXT"].bytes = "a\r\n";
  host.files.open_for_reading("caf\x82.txt", 1);
  EXPECT_EQ(run([&] { host.files.open_for_appending("CAF\x90.TXT", 2); }), "");
  EXPECT_EQ(run([&] { host.files.open_for_appending("CAF\x82.TXT", 3); }), "File already open");
}

// ---- Failures ----------------------------------------------------------------

struct FailureCase {
  const char* name;
  void (*steps)(TextFiles&, FakePlatform&);
  const char* message;
};

const FailureCase kFailureCases[] = {
    {"reading a missing file",
     [](TextFiles& f, FakePlatform&) { f.open_for_reading("gone.txt", 1); }, "File not found"},
    {"a read-only file to append",
     [](TextFiles& f, FakePlatform& m) {
       m.files["USER.TMP"].read_only = true;
       f.open_for_appending("user.tmp", 2);
     },
     "Path/File access error"},
    {"the platform's own refusal passes through",
     [](TextFiles& f, FakePlatform& m) {
       m.open_errors["USER.TXT"] = RunError::path_not_found;
       f.open_for_reading("user.txt", 1);
     },
     "Path not found"},
    {"file number 0", [](TextFiles& f, FakePlatform&) { f.open_for_appending("a.txt", 0); },
     "Bad file name or number"},
    {"file number 256", [](TextFiles& f, FakePlatform&) { f.open_for_appending("a.txt", 256); },
     "Bad file name or number"},
    {"reading a number that is not open", [](TextFiles& f, FakePlatform&) { f.read_line(3); },
     "Bad file name or number"},
    {"writing a number that is not open", [](TextFiles& f, FakePlatform&) { f.write_text(2, "x"); },
     "Bad file name or number"},
    {"writing to a file open for reading",
     [](TextFiles& f, FakePlatform& m) {
       m.files["USER.TXT"].bytes = "a\r\n";
       f.open_for_reading("user.txt", 1);
       f.write_line(1, "x");
     },
     "Bad file mode"},
    {"reading a file open for appending",
     [](TextFiles& f, FakePlatform&) {
       f.open_for_appending("user.tmp", 2);
       f.read_line(2);
     },
     "Bad file mode"},
    {"a number already in use",
     [](TextFiles& f, FakePlatform&) {
       f.open_for_appending("a.txt", 2);
       f.open_for_appending("b.txt", 2);
     },
     "File already open"},
    {"appending to a file open under another number, in another case",
     [](TextFiles& f, FakePlatform& m) {
       m.files["USER.TXT"].bytes = "a\r\n";
       f.open_for_reading("user.txt", 1);
       f.open_for_appending("USER.TXT", 2);
     },
     "File already open"},
    {"a wildcard in a name",
     [](TextFiles& f, FakePlatform&) { f.open_for_appending("score*.dat", 1); }, "Bad file name"},
    {"a question mark", [](TextFiles& f, FakePlatform&) { f.open_for_reading("user.tx?", 1); },
     "Bad file name"},
    {"a plus sign", [](TextFiles& f, FakePlatform&) { f.open_for_appending("a+b.txt", 1); },
     "Bad file name"},
    {"a control code", [](TextFiles& f, FakePlatform&) { f.open_for_appending("a\x01.txt", 1); },
     "Bad file name"},
    {"a quotation mark", [](TextFiles& f, FakePlatform&) { f.open_for_reading("\"a\"", 1); },
     "Bad file name"},
    {"a blank", [](TextFiles& f, FakePlatform&) { f.open_for_appending("my file.txt", 1); },
     "Bad file name"},
    {"DEL", [](TextFiles& f, FakePlatform&) { f.open_for_appending("a\x7F.txt", 1); },
     "Bad file name"},
    {"a drive", [](TextFiles& f, FakePlatform&) { f.open_for_reading("c:user.txt", 1); },
     "Bad file name"},
    {"DOS older than 3.0",
     [](TextFiles& f, FakePlatform& m) {
       m.version = platform::DosVersion{2, 11};
       m.files["USER.TXT"].bytes = "a\r\n";
       f.open_for_reading("user.txt", 1);
     },
     "Advanced feature unavailable"},
    {"more files at once than the handles allow",
     [](TextFiles& f, FakePlatform&) {
       for (int n = 1; n <= 10; ++n) f.open_for_appending(std::string(1, char('a' + n)), n);
     },
     "Too many files"},
    {"a disk that fills up when the buffer goes out",
     [](TextFiles& f, FakePlatform& m) {
       m.disk_space = 100;
       f.open_for_appending("user.tmp", 2);
       f.write_text(2, std::string(600, 'x'));
     },
     "Disk full"},
    {"a failing close",
     [](TextFiles& f, FakePlatform& m) {
       f.open_for_appending("user.tmp", 2);
       m.close_error = RunError::device_io_error;
       f.close_all();
     },
     "Device I/O error"},
};

TEST_F(Files, FailuresRaiseTheirErrorsAndCloseEverything) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.name);
    FakePlatform m;
    redirect(m);
    Host h{m};
    const bool ended = exit_code_of([&] { c.steps(h.files, m); }).has_value();
    EXPECT_TRUE(ended);
    EXPECT_EQ(reported_error(m.output), c.message);
    EXPECT_EQ(m.open_count(), 0);
  }
}

TEST_F(Files, AFullDiskKeepsWhatFitted) {
  machine.disk_space = 100;
  EXPECT_EQ(run([&] {
              host.files.open_for_appending("user.tmp", 2);
              host.files.write_text(2, std::string(600, 'x'));
            }),
            "Disk full");
  EXPECT_EQ(machine.file("USER.TMP"), std::string(100, 'x'));
}

TEST_F(Files, AFailureWritesPendingOutputBeforeTheReport) {
  machine.files["USER.TXT"].bytes = "only\r\n";
  EXPECT_EQ(run([&] {
              host.files.open_for_reading("user.txt", 1);
              host.files.open_for_appending("user.tmp", 2);
              host.files.write_line(2, host.files.read_line(1));
              host.files.read_line(1);
            }),
            "Input past end of file");
  EXPECT_EQ(machine.file("USER.TMP"), "only\r\n");
}

TEST_F(Files, QuietCloseReturnsTheFirstFailureAndClosesAll) {
  host.files.open_for_appending("a.txt", 1);
  host.files.open_for_appending("b.txt", 2);
  host.files.write_text(2, "kept");
  machine.close_error = RunError::device_fault;
  EXPECT_EQ(host.files.close_all_quietly(), RunError::device_fault);
  EXPECT_EQ(machine.open_count(), 0);
  EXPECT_EQ(machine.file("B.TXT"), "kept");
}

TEST_F(Files, AFileOpenForReadingMayBeReadUnderASecondNumber) {
  machine.files["USER.TXT"].bytes = "a\r\nb\r\n";
  host.files.open_for_reading("user.txt", 1);
  host.files.open_for_reading("USER.TXT", 3);
  EXPECT_EQ(host.files.read_line(1).head.view(), "a");
  EXPECT_EQ(host.files.read_line(3).head.view(), "a");
  EXPECT_EQ(host.files.read_line(1).head.view(), "b");
}

}  // namespace
}  // namespace vballs::host
