#include "tests/freedos/qemu_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <thread>

#include "tests/dos/programs/screen_dump.h"
#include "tests/support/test_files.h"

namespace vballs::freedos_test {
namespace {

using dos_test::DumpedScreen;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPrompt = "(qemu) ";

// The key that types `c` on a US keyboard, as QEMU names it.
std::string key_of(char c) {
  if (c >= 'a' && c <= 'z') return std::string(1, c);
  if (c >= '0' && c <= '9') return std::string(1, c);
  if (c >= 'A' && c <= 'Z') {
    return "shift-" +
           std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  switch (c) {
    case '\r':
      return "ret";
    case ' ':
      return "spc";
    case ':':
      return "shift-semicolon";
    case '\\':
      return "backslash";
    case '.':
      return "dot";
    case '-':
      return "minus";
    case ',':
      return "comma";
    case '*':
      return "shift-8";
    case '>':
      return "shift-dot";
    case '<':
      return "shift-comma";
    default:
      return "";
  }
}

}  // namespace

QemuMachine::QemuMachine(MachineOptions options) : options_(std::move(options)) {}

QemuMachine::~QemuMachine() {
  if (monitor_fd_ >= 0) ::close(monitor_fd_);
  qemu_.end(std::chrono::milliseconds(0));
}

bool QemuMachine::start() {
  fs::create_directories(options_.work);
  socket_ = options_.work / "monitor.sock";
  std::vector<std::string> argv = {
      "qemu-system-i386",
      "-cpu",
      "486",
      "-m",
      "16",
      "-display",
      "none",
      "-no-reboot",
      "-boot",
      "a",
      "-monitor",
      "unix:" + socket_.string() + ",server,nowait",
      "-drive",
      "file=" + options_.boot_floppy.string() + ",if=floppy,index=0,format=raw"};
  if (options_.game_floppy) {
    std::string drive = "file=" + options_.game_floppy->string() + ",if=floppy,index=1,format=raw";
    if (options_.game_floppy_read_only) drive += ",readonly=on";
    argv.push_back("-drive");
    argv.push_back(drive);
  }
  argv.push_back("-parallel");
  argv.push_back(options_.printer_file ? "file:" + options_.printer_file->string() : "none");
  if (options_.speaker_wav) {
    argv.push_back("-audiodev");
    argv.push_back("wav,id=speaker,path=" + options_.speaker_wav->string());
    argv.push_back("-machine");
    argv.push_back("pcspk-audiodev=speaker");
  }
  // No network card: no option ROM to wait for at boot.
  argv.push_back("-nic");
  argv.push_back("none");
  // The keyboard controller as a PC's: a byte read from port 60h stays
  // there until the keyboard sends the next one, a millisecond later. By
  // default QEMU's hands the very next read the next byte queued, so an
  // int 9 handler that reads the port and then chains to the BIOS, which
  // reads it again, loses a byte whenever two were queued before the first
  // read: a key's press and release, or Ctrl and the key after it, typed
  // while the host kept QEMU waiting.
  argv.push_back("-global");
  argv.push_back("i8042.kbd-throttle=on");
  // The throttle's millisecond is the machine's: on the host's clock a host
  // that stops QEMU between the handler's read and the BIOS's lets it pass,
  // and the next byte is read all the same. On its instructions' clock the
  // few hundred instructions between the two reads stay far below it: QEMU
  // sets an instruction's time to keep that clock near the host's, at most
  // about a microsecond on a very slow host.
  if (options_.clock == MachineClock::instructions) {
    argv.push_back("-icount");
    argv.push_back("shift=auto,sleep=on");
  }

  if (!qemu_.start({.argv = argv, .log = (options_.work / "qemu.log").string()})) return false;
  return connect_monitor();
}

bool QemuMachine::connect_monitor() {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    if (!qemu_.running()) {
      failure_ = "QEMU ended at its start";
      return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      monitor_fd_ = fd;
      read_answer();  // the greeting
      return true;
    }
    ::close(fd);
    // The socket appears once QEMU has set itself up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  failure_ = "QEMU's monitor did not open within 30 s";
  return false;
}

std::string QemuMachine::read_answer() {
  std::string answer;
  char buffer[4096];
  while (!(answer.size() >= kPrompt.size() && answer.ends_with(kPrompt))) {
    pollfd p{monitor_fd_, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    ssize_t got = ::read(monitor_fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  if (answer.ends_with(kPrompt)) answer.resize(answer.size() - kPrompt.size());
  // The echo, redrawn as typed, ends with the first CR LF.
  std::size_t echo_end = answer.find("\r\n");
  return echo_end == std::string::npos ? "" : answer.substr(echo_end + 2);
}

std::string QemuMachine::monitor(std::string_view command) {
  if (monitor_fd_ < 0) return "";
  std::string line = std::string(command) + "\n";
  // A QEMU that has ended must not take the test with it.
  if (::send(monitor_fd_, line.data(), line.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(line.size())) {
    return "";
  }
  return read_answer();
}

void QemuMachine::press(std::string_view key) { monitor("sendkey " + std::string(key)); }

void QemuMachine::type(std::string_view text) {
  for (char c : text) {
    std::string key = key_of(c);
    if (!key.empty()) press(key);
  }
}

bool QemuMachine::alive() {
  if (qemu_.pid() <= 0 || qemu_.status()) return false;
  if (qemu_.running()) return true;
  failure_ = "QEMU ended";
  return false;
}

bool QemuMachine::dismiss_end_of_run() {
  const std::uint32_t program = vector(0x1B);
  const auto deadline = Clock::now() + patience();
  while (Clock::now() < deadline && alive()) {
    press("spc");
    const auto again = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < again) {
      if (vector(0x1B) != program) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  failure_ = "the program did not end at a key";
  return false;
}

std::string QemuMachine::memory(std::uint32_t at, std::uint32_t length) {
  fs::path file = options_.work / ("memory-" + std::to_string(dumps_++ % 4) + ".bin");
  std::error_code ignored;
  fs::remove(file, ignored);
  monitor("pmemsave " + std::to_string(at) + " " + std::to_string(length) + " \"" + file.string() +
          "\"");
  return test_support::read_file(file.string());
}

std::optional<std::uint8_t> QemuMachine::port_byte(std::uint16_t port) {
  // "portb[0x0061] = 0x30"
  const std::string answer = monitor("i /b " + std::to_string(port));
  const std::size_t value = answer.find("= 0x");
  if (value == std::string::npos) return std::nullopt;
  return static_cast<std::uint8_t>(std::stoul(answer.substr(value + 4), nullptr, 16));
}

void QemuMachine::write_port(std::uint16_t port, std::uint8_t value) {
  monitor("o /b " + std::to_string(port) + " " + std::to_string(value));
}

std::uint32_t QemuMachine::vector(std::uint8_t number) {
  std::string bytes = memory(number * 4u, 4);
  if (bytes.size() != 4) return 0;
  auto byte = [&](int i) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i]));
  };
  return byte(3) << 24 | byte(2) << 16 | byte(1) << 8 | byte(0);
}

std::uint32_t QemuMachine::bios_ticks() {
  std::string bytes = memory(0x46C, 4);
  if (bytes.size() != 4) return 0;
  std::uint32_t ticks = 0;
  for (int i = 3; i >= 0; --i) ticks = ticks << 8 | static_cast<std::uint8_t>(bytes[i]);
  return ticks;
}

DumpedScreen QemuMachine::screen() {
  std::string text = memory(0xB8000, dos_test::kScreenBytes);
  std::string bios = memory(0x400, 0x100);
  text.resize(dos_test::kScreenBytes, '\0');
  bios.resize(0x100, '\0');
  std::string dump = text;
  dump.resize(dos_test::kDumpBytes, '\0');
  auto at = [&](std::size_t which) -> char& { return dump[dos_test::kScreenBytes + which]; };
  at(dos_test::kMode) = bios[0x49];
  at(dos_test::kColumns) = bios[0x4A];
  at(dos_test::kRowsLessOne) = bios[0x84];
  std::size_t page = static_cast<std::uint8_t>(bios[0x62]);
  at(dos_test::kCursorColumn) = bios[0x50 + 2 * page];
  at(dos_test::kCursorRow) = bios[0x51 + 2 * page];
  at(dos_test::kCursorEnd) = bios[0x60];
  at(dos_test::kCursorStart) = bios[0x61];
  at(dos_test::kModeControl) = bios[0x65];
  last_screen_ = DumpedScreen::of_bytes(dump);
  return *last_screen_;
}

bool QemuMachine::wait_for_screen(const std::function<bool(const DumpedScreen&)>& condition,
                                  std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    DumpedScreen now = screen();
    if (condition(now)) return true;
    if (Clock::now() >= deadline || !alive()) return false;
    if (!options_.end_mark.empty() && text_of(now).find(options_.end_mark) != std::string::npos) {
      failure_ = "the machine ended its work first";
      return false;
    }
    std::this_thread::sleep_for(options_.poll_interval);
  }
}

bool QemuMachine::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) {
  return wait_for_screen(
      [&](const DumpedScreen& s) { return text_of(s).find(text) != std::string::npos; }, timeout);
}

bool QemuMachine::quit() {
  if (qemu_.pid() <= 0 || qemu_.status()) return false;
  std::string line = "quit\n";
  if (monitor_fd_ >= 0) (void)!::send(monitor_fd_, line.data(), line.size(), MSG_NOSIGNAL);
  if (const std::optional<int> status = qemu_.wait(std::chrono::seconds(30))) {
    return test_support::exited_cleanly(status);
  }
  failure_ = "QEMU did not end within 30 s of quit";
  return false;
}

std::string QemuMachine::describe() {
  std::ostringstream out;
  out << qemu_.describe("QEMU") << "\n";
  if (!failure_.empty()) out << failure_ << "\n";
  if (last_screen_) out << "the last screen read:\n" << last_screen_->describe();
  return out.str();
}

std::string text_of(const DumpedScreen& screen) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += screen.row_text(row) + "\n";
  return text;
}

}  // namespace vballs::freedos_test
