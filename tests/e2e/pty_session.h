#pragma once

// The real program in a pseudo-terminal (80x25 unless the session asks for
// another size), its output read through libvterm as a terminal would show
// it. Every wait is for a condition on the screen or the process, with a
// deadline; nothing sleeps a fixed time.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_session_leader.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/vterm_screen.h"

namespace vballs::e2e {

// The shared test support, under the harness's names.
using test_support::kScreenColumns;
using test_support::kScreenRows;
using test_support::ScratchDir;
using test_support::ScreenCell;
using test_support::ScreenPos;
using test_support::TerminalKey;
using test_support::VtermScreen;

// How long a wait may take: long enough for a run under the sanitizers on a
// busy machine (only a failing wait waits this long). VBALLS_E2E_PATIENCE_MS
// changes it.
std::chrono::milliseconds patience();

// Keys as a terminal in raw mode sends them.
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kCtrlC = "\x03";

enum class InputKind {
  terminal,  // the pseudo-terminal: keys typed there
  pipe,      // a pipe from the test; close_input() gives end of file
  null,      // /dev/null
  closed,    // no descriptor 0 at all: the program starts with it closed
};

enum class OutputKind {
  terminal,  // the pseudo-terminal
  pipe,      // a pipe to the test, read by piped_output()
  closed,    // no descriptor 1 at all
};

struct SessionOptions {
  std::filesystem::path program = {};
  std::vector<std::string> arguments = {};
  // The working directory and HOME; empty: a scratch directory of the
  // session's own.
  std::filesystem::path working_dir = {};
  std::filesystem::path home = {};
  // COMSPEC for the program; none: no COMSPEC in its environment.
  std::optional<std::string> comspec = {};
  // More "NAME=value" entries; they replace inherited ones of that name.
  std::vector<std::string> environment = {};
  InputKind input = InputKind::terminal;
  OutputKind output = OutputKind::terminal;
  // Whether the pseudo-terminal is the program's controlling terminal.
  bool controlling_terminal = true;
  // Bytes the terminal takes before the program starts: the state the
  // player's shell left it in (a cursor style, say).
  std::string terminal_state = {};
  // libvterm answers DECRQSS; false: a terminal that ignores it.
  bool answers_status_requests = true;
  // The same for the cursor position report (CSI 6n) and the device
  // attributes (DA1, CSI c).
  bool answers_cursor_reports = true;
  bool answers_device_attributes = true;
  // The terminal's size when the program starts.
  int rows = kScreenRows;
  int columns = kScreenColumns;
  // RLIMIT_FSIZE for the program (ulimit -f): a disk that fills up.
  std::optional<std::uint64_t> file_size_limit_bytes = {};
  // Run as the user nobody when the tests run as root, so that permissions
  // apply to the program as to a player.
  bool unprivileged = false;
  // Run as this user, in this group, when the tests run as root: a player
  // made for the test.
  std::optional<uid_t> user = {};
  gid_t group = 0;
  // The program's umask; none: the test's.
  std::optional<mode_t> umask = {};
  // Signals the program finds ignored, as nohup leaves SIGHUP.
  std::vector<int> ignored_signals = {};
  // The terminal answers the kitty keyboard protocol's query (CSI ? u),
  // which libvterm ignores, as a terminal that speaks the protocol: the
  // program then pushes its flags while it awaits keys.
  bool answers_kitty_query = false;
  // The screen takes its colours as the Linux console does (with TERM=linux
  // in `environment`).
  test_support::ColourRules colour_rules = test_support::ColourRules::ansi;
};

class PtySession {
 public:
  explicit PtySession(SessionOptions options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Starts the program. False (with a reason in describe()) when the pseudo-
  // terminal or the process cannot be had.
  bool start();

  // Bytes to the program's standard input: the terminal's keyboard, or the
  // pipe.
  void type(std::string_view bytes);
  // How many bytes typed at the terminal wait in its input, read by no one
  // yet (in the terminal's line mode only whole lines count).
  int unread_input_bytes() const;
  // Waits until `count` bytes wait there: typed bytes reach the terminal's
  // input a moment after they are written.
  bool wait_unread_input_bytes(int count, std::chrono::milliseconds timeout = patience());
  // Takes what waits in the terminal's input, as the next program to read
  // it would: the player's shell, after the program has ended.
  std::string take_unread_input();
  // While held, the terminal's answers to the program's questions wait, and
  // go to it when released: a terminal slow to answer, or keys typed before
  // its answer.
  void hold_replies(bool hold);
  // Ends a piped standard input.
  void close_input();
  void send_signal(int signal_number);
  // The player resizes the terminal's window: the program gets SIGWINCH,
  // and the screen here takes the size too.
  void resize(int rows, int columns);
  // To the program's whole process group: the program, the interpreter it
  // started and the game, as a shell sends it to a job.
  void signal_group(int signal_number);
  // The terminal's window closes: its master side goes, which hangs the
  // terminal up. The session leader, hung up, ends, and the program's
  // process group is orphaned: if a process of it is stopped, the kernel
  // sends the group SIGHUP and SIGCONT. Nothing more is read or typed.
  void hang_up();

  // Reads the program's output until the condition holds (true) or the
  // deadline passes (false). The condition is looked at once at the start
  // and after every read.
  bool wait_until(const std::function<bool(const VtermScreen&)>& condition,
                  std::chrono::milliseconds timeout = patience());
  bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = patience());
  // Waits for the program to end and reads what it wrote before. The exit
  // code, 128 + the signal's number when a signal ended it, or none when it
  // was still running at the deadline.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = patience());
  bool running() const { return !exit_status_.has_value() && pty_.leader() > 0; }
  // Waits until the program is stopped by job control (true), reading its
  // output meanwhile.
  bool wait_stopped(std::chrono::milliseconds timeout = patience());

  VtermScreen& screen() { return screen_; }
  const VtermScreen& screen() const { return screen_; }
  pid_t pid() const { return pty_.job(); }
  std::chrono::steady_clock::time_point started_at() const { return started_at_; }
  // When the first byte from the terminal was read (started_at() until then).
  std::chrono::steady_clock::time_point first_output_at() const { return first_output_at_; }
  // Everything the program wrote to the terminal so far.
  std::size_t terminal_bytes() const { return terminal_bytes_; }
  const std::string& terminal_output() const { return terminal_output_; }
  // What it wrote to a piped standard output.
  const std::string& piped_output() const { return piped_output_; }
  // What it wrote to standard error (a file in the scratch directory).
  std::string error_output() const;
  // The program's peak resident memory so far (VmHWM), in KiB; none when
  // it is not running.
  std::optional<long> peak_memory_kib() const;
  // The modes of the terminal as the program has left them.
  termios terminal_modes() const;
  // Whether the terminal, after all the program wrote, has no scroll region
  // set. Looks at a copy of the screen, so this one stays as it is.
  bool scroll_region_is_full() const;
  // Whether text written now would come in the terminal's default colours,
  // not blinking, not bold. Looks at a copy too.
  bool pen_is_default() const;
  // How many entries the program's pushes of kitty keyboard flags left on
  // the terminal's stack (CSI > flags u pushes one, CSI < n u pops n).
  int kitty_flags_left() const;
  // The modes the terminal had before the program started.
  const termios& initial_terminal_modes() const { return pty_.initial_modes(); }
  const std::filesystem::path& working_dir() const { return options_.working_dir; }

  // The screen, the process state, standard error and piped output, for a
  // failure message.
  std::string describe() const;

 private:
  // One round of reading: waits up to `timeout` for output or the exit.
  void pump(std::chrono::milliseconds timeout);
  void drain();
  // Feeds the screen, answering the kitty query in its place among what
  // libvterm answers.
  void feed_screen(std::string_view chunk);
  void reap(bool block);

  SessionOptions options_;
  std::unique_ptr<ScratchDir> scratch_;
  std::filesystem::path error_log_;
  VtermScreen screen_;
  // The session leader, which waits for the program, and the program as its
  // job.
  test_support::PtySessionLeader pty_;
  int input_fd_ = -1;   // our end of a piped standard input
  int output_fd_ = -1;  // our end of a piped standard output
  int pid_fd_ = -1;
  std::optional<int> exit_status_;
  std::chrono::steady_clock::time_point started_at_{};
  std::chrono::steady_clock::time_point first_output_at_{};
  std::size_t terminal_bytes_ = 0;
  std::string terminal_output_;
  std::string piped_output_;
  bool replies_held_ = false;
  std::string held_replies_;
  std::string kitty_query_tail_;  // the end of a chunk that may begin the query
  std::string failure_;
};

// With VBALLS_E2E_SHOW set, every session shows describe() as it ends.
//
// With VBALLS_E2E_VALGRIND set to a directory, the vballs of the build runs
// under valgrind's memcheck (found on PATH), its report in that directory
// as vballs.<pid>.log; an error that memcheck finds, a definite leak among
// them, makes the exit code 99. The commands it starts run as they are.
// tools/valgrind-e2e.sh runs the end-to-end tests so.

// The built programs, as the build tree holds them.
std::filesystem::path vballs_program();
std::filesystem::path vballs_shell_program();

}  // namespace vballs::e2e
