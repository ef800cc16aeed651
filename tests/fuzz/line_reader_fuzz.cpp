// Fuzz target for the settings file's line reader and the copy that the
// settings-file rewrite makes of it: any bytes as user.txt, read line after
// line until "Input past end of file", each line written to user.tmp as it
// is read. The first input byte says what user.tmp held before: 0, that it
// did not exist; n, that it held the n - 1 bytes that follow.
//
// The lines must be those of the line rules, worked out here on the whole
// file at once: each byte is classed as text, a line end or dropped, then
// the file is cut at its line ends. The reader instead reads a line at a
// time through a 512-byte window.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "platform/fake/fake_platform.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_run.h"
#include "tests/support/run_report.h"

namespace {

using vballs::fake::FakePlatform;
using vballs::fuzz::check;
using vballs::host::Host;
using vballs::host::kTextMax;
using vballs::host::TextLine;
using vballs::test_support::exit_code_of;
using vballs::test_support::redirect;
using vballs::test_support::reported_error;

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1A';
constexpr std::size_t kCtrlZWindow = 128;

struct Line {
  std::string text;       // NULs dropped
  std::size_t start = 0;  // its first byte in the file
  std::size_t span = 0;   // its bytes in the file, before its line end
};

std::vector<Line> lines_by_the_rules(std::string_view file) {
  // Nothing at or after the first Ctrl+Z is ever read.
  file = file.substr(0, file.find(kCtrlZ));
  enum class Role { text, dropped, cr_end, lf_end };
  std::vector<Role> roles(file.size(), Role::text);
  for (std::size_t i = 0; i < file.size(); ++i) {
    const char c = file[i];
    if (c == '\0') {
      roles[i] = Role::dropped;
    } else if (c == kLf) {
      // An LF is part of a line end only right after a CR that ends a line.
      if (i > 0 && roles[i - 1] == Role::cr_end) roles[i] = Role::lf_end;
    } else if (c == kCr) {
      // A CR is text right after an LF that is text; every other CR ends
      // its line.
      const bool after_text_lf = i > 0 && file[i - 1] == kLf && roles[i - 1] == Role::text;
      if (!after_text_lf) roles[i] = Role::cr_end;
    }
  }
  std::vector<Line> lines;
  Line line;
  bool open = false;  // bytes of a line have been met
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (!open) {
      line = Line{};
      line.start = i;
      open = true;
    }
    switch (roles[i]) {
      case Role::text:
        line.text += file[i];
        break;
      case Role::dropped:
        break;
      case Role::cr_end:
        line.span = i - line.start;
        lines.push_back(line);
        open = false;
        break;
      case Role::lf_end:
        open = false;  // the rest of the line end just pushed
        break;
    }
  }
  if (open) {
    line.span = file.size() - line.start;
    lines.push_back(line);
  }
  return lines;
}

// What appending `added` to a file that held `before` leaves in it: the
// writing starts at the first Ctrl+Z among the last 128 bytes, or at the
// end, and overwrites only what it reaches.
std::string appended(const std::optional<std::string>& before, const std::string& added) {
  if (!before) return added;
  const std::size_t from = before->size() > kCtrlZWindow ? before->size() - kCtrlZWindow : 0;
  const std::size_t mark = before->find(kCtrlZ, from);
  const std::size_t at = mark == std::string::npos ? before->size() : mark;
  std::string after = before->substr(0, at) + added;
  if (after.size() < before->size()) after += before->substr(after.size());
  return after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = vballs::fuzz::text_of(data, size);
  if (input.empty()) return 0;
  std::optional<std::string> before;
  std::string_view file = input.substr(1);
  if (input[0] != 0) {
    const std::size_t n =
        std::min<std::size_t>(static_cast<unsigned char>(input[0]) - 1, file.size());
    before = std::string(file.substr(0, n));
    file.remove_prefix(n);
  }

  const std::vector<Line> want = lines_by_the_rules(file);
  std::string copy;
  for (const Line& line : want) copy += line.text + "\r\n";

  FakePlatform machine;
  redirect(machine);
  machine.files["USER.TXT"].bytes = std::string(file);
  if (before) machine.files["USER.TMP"].bytes = *before;
  Host host{machine};

  std::size_t read = 0;
  exit_code_of([&] {
    host.files.open_for_reading("user.txt", 1);
    host.files.open_for_appending("user.tmp", 2);
    // One read more than there are lines: that one must fail.
    for (; read <= want.size(); ++read) {
      const TextLine line = host.files.read_line(1);
      check(read < want.size(), "the reads end after the last line", input);
      const Line& w = want[read];
      check(line.length == w.text.size(), "a line's length", input);
      check(line.head.view() == std::string_view(w.text).substr(0, kTextMax),
            "a line's first 255 bytes", input);
      check(line.first(11) == std::string_view(w.text).substr(0, 11), "a line's first 11 bytes",
            input);
      check(line.file_number == 1 && line.start == w.start && line.raw_length == w.span,
            "a line's place in its file", input);
      host.files.write_line(2, line);
    }
  });
  check(read == want.size(), "every line is read before the end of the file", input);
  check(reported_error(machine.output) == "Input past end of file",
        "the read after the last line fails with \"Input past end of file\"", input);
  // The failure closed both files, the copy's pending output written first.
  check(machine.open_count() == 0, "the failure closes every file", input);
  check(machine.file("USER.TXT") == file, "the file read is left as it was", input);
  check(machine.file("USER.TMP") == appended(before, copy),
        "the copy holds every line whole, each with CR LF, where appending starts", input);
  return 0;
}
