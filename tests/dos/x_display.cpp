#include "tests/dos/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/test_files.h"
#include "tests/support/vterm_screen.h"

namespace vballs::dos_test {
namespace {

// The screen file of Xvfb -fbdir: an XWD dump, kept up to date by the server.
struct XwdHeader {
  std::uint32_t header_size, version, format, depth, width, height, xoffset, byte_order,
      bitmap_unit, bitmap_bit_order, bitmap_pad, bits_per_pixel, bytes_per_line, visual_class,
      red_mask, green_mask, blue_mask, bits_per_rgb, colormap_entries, ncolors;
};

std::uint32_t big_endian(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

}  // namespace

std::string why_x_display_missing() {
  std::string missing;
  for (const char* program : {"Xvfb", "xdotool"}) {
    if (test_support::program_on_path(program).empty())
      missing += std::string(missing.empty() ? "" : " and ") + program;
  }
  if (missing.empty()) return "";
  return missing + " not installed (apt-get install xvfb xdotool)";
}

XDisplay::XDisplay(fs::path scratch) : scratch_(std::move(scratch)) {}

XDisplay::~XDisplay() { xvfb_.end(); }

bool XDisplay::start() {
  fs::create_directories(scratch_ / "fb");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    failure_ = "no pipe";
    return false;
  }
  // The pipe's end is its descriptor 3.
  const bool started =
      xvfb_.start({.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-fbdir",
                            (scratch_ / "fb").string(), "-nolisten", "tcp", "-noreset"},
                   .log = (scratch_ / "xvfb.log").string(),
                   .descriptors = {{fds[1], 3}}});
  ::close(fds[1]);
  if (!started) {
    ::close(fds[0]);
    failure_ = xvfb_.describe("Xvfb");
    return false;
  }
  // Xvfb writes its display number once it takes connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 20000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  ::close(fds[0]);
  if (number.empty()) {
    failure_ = "Xvfb gave no display\n" + xvfb_.describe("Xvfb");
    return false;
  }
  name_ = ":" + number;
  return true;
}

std::optional<std::string> XDisplay::xdotool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Its standard output alone: what it says on its error output is no
  // answer.
  const std::string answer = (scratch_ / "xdotool.out").string();
  const int out = ::open(answer.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return std::nullopt;
  test_support::ChildProcess tool;
  const std::optional<int> status =
      tool.run({.argv = argv,
                .environment = test_support::environment_with({"DISPLAY=" + name_}, {"DISPLAY="}),
                .descriptors = {{out, 1}}},
               std::chrono::seconds(30));
  ::close(out);
  if (!test_support::exited_cleanly(status)) return std::nullopt;
  return test_support::read_file(answer);
}

bool XDisplay::focus_dosbox(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<std::string> found = xdotool({"search", "--name", "DOSBox"});
    if (found && !found->empty()) {
      window_ = found->substr(0, found->find('\n'));
      return xdotool({"windowfocus", "--sync", window_}).has_value();
    }
    // The window has no event to wait on before it exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool XDisplay::key(const std::vector<std::string>& keys) const {
  std::vector<std::string> arguments = {"key", "--delay", "150"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  return xdotool(arguments).has_value();
}

bool XDisplay::type(const std::string& text) const {
  return xdotool({"type", "--delay", "150", text}).has_value();
}

// The pixels of a text cell of DOSBox's window as PC colours, row by row.
std::optional<std::vector<int>> XDisplay::cell_pixels(int row, int column) const {
  std::ifstream in(scratch_ / "fb" / "Xvfb_screen0", std::ios::binary);
  std::array<unsigned char, 100> raw{};
  if (!in.read(reinterpret_cast<char*>(raw.data()), raw.size())) return std::nullopt;
  XwdHeader h{};
  std::uint32_t* fields = &h.header_size;
  for (int i = 0; i < 20; ++i) fields[i] = big_endian(raw.data() + 4 * i);
  if (h.bits_per_pixel != 32) return std::nullopt;
  std::uint32_t pixels_at = h.header_size + h.ncolors * 12;
  std::vector<int> colours;
  std::vector<unsigned char> line(kCellWidth * 4);
  for (int y = 0; y < kCellHeight; ++y) {
    std::uint32_t py = static_cast<std::uint32_t>((row - 1) * kCellHeight + y);
    std::uint32_t px = static_cast<std::uint32_t>((column - 1) * kCellWidth);
    in.seekg(pixels_at + py * h.bytes_per_line + px * 4);
    if (!in.read(reinterpret_cast<char*>(line.data()), static_cast<std::streamsize>(line.size()))) {
      return std::nullopt;
    }
    for (int x = 0; x < kCellWidth; ++x) {
      // Little-endian 0x00RRGGBB.
      const unsigned char* p = line.data() + 4 * x;
      colours.push_back(test_support::pc_colour_nearest(p[2], p[1], p[0]));
    }
  }
  return colours;
}

std::optional<int> XDisplay::cell_colour(int row, int column) const {
  std::optional<std::vector<int>> pixels = cell_pixels(row, column);
  if (!pixels) return std::nullopt;
  std::array<int, 16> counts{};
  for (int colour : *pixels) {
    if (colour != 0) ++counts[colour];
  }
  int best = 0;
  for (int c = 1; c < 16; ++c) {
    if (counts[c] > counts[best]) best = c;
  }
  if (counts[best] == 0) return std::nullopt;
  return best;
}

std::optional<std::uint16_t> XDisplay::lit_rows(int row, int column) const {
  std::optional<std::vector<int>> pixels = cell_pixels(row, column);
  if (!pixels) return std::nullopt;
  std::uint16_t rows = 0;
  for (std::size_t i = 0; i < pixels->size(); ++i) {
    if ((*pixels)[i] != 0) rows = static_cast<std::uint16_t>(rows | 1u << (i / kCellWidth));
  }
  return rows;
}

bool XDisplay::wait_for_cell(int row, int column, int colour,
                             std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (cell_colour(row, column) == colour) return true;
    // Xvfb offers no notice of a drawn window; its screen file is looked at
    // every 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace vballs::dos_test
