/*
 * Starts a program in a pseudo-terminal, feeds what it writes to a libvterm screen and lets a test
 * type, send signals and wait. start() prepares environment, arguments and pipes, then forks. No
 * thread reads in the background: output moves forward while a wait runs, as pump() polls, drains
 * the descriptors and reaps the session leader. The same bytes are stored and shown on the screen,
 * and the screen's replies travel back to the program through the sink set in the constructor.
 * Once the exit status is stored, running() is false and the waits finish.
 */
#include "tests/e2e/pty_session.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/test_user.h"
#include "tests/support/tty_input.h"

extern char** environ;

namespace vballs::e2e {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// Variables that would tell the program about another terminal, locale,
// audio device or interpreter than the one the session gives it.
bool is_replaced_variable(std::string_view entry) {
  static constexpr std::string_view kNames[] = {
      "COMSPEC",
      "TERM",
      "HOME",
      "LANG",
      "LC_ALL",
      "LC_CTYPE",
      "SDL_AUDIODRIVER",
      "SDL_VIDEODRIVER",
      "COLUMNS",
      "LINES",
      "TMUX",
      "TERM_PROGRAM",
      "COLORTERM",
      "VTE_VERSION",
      "KITTY_WINDOW_ID",
      "STY",
      "WINDOWID",
  };
  for (std::string_view name : kNames) {
    // The size test keeps entry[name.size()] in range, and the '=' test keeps longer names out of
    // the match: "TERMINFO=x" begins with TERM but has 'I' at index 4, so it is inherited.
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
        entry[name.size()] == '=') {
      return true;
    }
  }
  return false;
}

// Sets one variable, replacing the first entry of that name, so the last call for a name wins. The
// compared prefix includes the '=', which keeps "TERM=" from matching "TERM_PROGRAM=". The entry
// must contain a '=': without one, npos + 1 wraps to 0 and the empty prefix matches whatever entry
// comes first.
void put_entry(std::vector<std::string>& environment, const std::string& entry) {
  std::string_view name = std::string_view(entry).substr(0, entry.find('=') + 1);
  for (std::string& existing : environment) {
    if (std::string_view(existing).substr(0, name.size()) == name) {
      existing = entry;
      return;
    }
  }
  environment.push_back(entry);
}

// read_available() relies on this flag: its loop ends on EAGAIN, and a blocking descriptor would
// hang it as soon as the data ran out. The old flags are read first so that they stay set.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Carries on after short writes: if 5 of 8 bytes go out, the next round sends the other 3. A full
// descriptor is polled for 100 ms at a time with no overall deadline; any other error drops the
// rest without a report.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Appends what can be read from fd now; false at its end or on an error.
bool read_available(int fd, std::string& into, std::size_t* counted) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      if (counted != nullptr) *counted += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means empty for now, so the descriptor is still good. End of file (n == 0) and other
    // errors give false, on which drain() closes the output pipe.
    return n < 0 && errno == EAGAIN;
  }
}

// What libvterm answers, by the shape of the answer.
bool is_status_report(std::string_view reply) { return reply.starts_with("\x1bP"); }
// Looks at the first and last bytes alone, so the reply must arrive whole: ESC [ 12;41R matches,
// but its two halves would not.
bool is_cursor_report(std::string_view reply) {
  return reply.starts_with("\x1b[") && reply.ends_with("R");
}
bool is_device_attributes(std::string_view reply) {
  return reply.starts_with("\x1b[?") && reply.ends_with("c");
}

// The program on PATH, or empty.
std::string on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view entries = path != nullptr ? path : "";
  while (!entries.empty()) {
    std::size_t colon = entries.find(':');
    // For "/a:/b" the first round tries /a and leaves "/b"; then colon is npos, substr takes all
    // that is left, and the list becomes empty.
    fs::path candidate = fs::path(entries.substr(0, colon)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
  }
  return {};
}

// The user nobody, for a program that must meet permissions as a player
// does; false when the ids cannot be dropped.
bool become_nobody() {
  if (::geteuid() != 0) return true;
  constexpr uid_t kNobody = 65534;
  // The order matters: once setuid() has given up root, the process may no longer change its
  // groups, so the groups and the gid go first.
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

std::string read_bytes_of(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::chrono::milliseconds patience() {
  // Read once per process, so a later change of the variable has no effect. Unset, non-numeric,
  // zero and negative values all give 20000 ms.
  static const milliseconds value = [] {
    const char* text = std::getenv("VBALLS_E2E_PATIENCE_MS");
    long ms = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return milliseconds(ms > 0 ? ms : 20000);
  }();
  return value;
}

fs::path vballs_program() { return VBALLS_E2E_VBALLS; }
fs::path vballs_shell_program() { return VBALLS_E2E_SHELL; }

// The screen takes its size from options_, not from the moved-from parameter; this works because
// options_ is declared before screen_ in the class.
PtySession::PtySession(SessionOptions options)
    : options_(std::move(options)),
      screen_(options_.rows, options_.columns, options_.colour_rules) {
  if (options_.program.empty()) options_.program = vballs_program();
  if (options_.working_dir.empty() || options_.home.empty()) {
    // One scratch directory serves whichever of the two paths is missing. The session owns it, so
    // those paths last as long as the session does.
    scratch_ = std::make_unique<ScratchDir>();
    if (options_.working_dir.empty()) options_.working_dir = scratch_->subdir("work");
    if (options_.home.empty()) options_.home = scratch_->subdir("home");
  }
  // The process id and the object's address keep the names apart when several sessions share a
  // parent directory for their homes.
  error_log_ = options_.home.parent_path() /
               ("stderr-" + std::to_string(::getpid()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".log");
  // Fed before the reply sink is set, so an answer these bytes provoke does not reach the program
  // as input. They are not added to terminal_output_ either, so the checks that replay it start
  // from a fresh terminal.
  screen_.feed(options_.terminal_state);
  // The filters come before the hold, so a reply the terminal is meant not to give is dropped for
  // good and does not turn up when held replies are released.
  screen_.set_reply_sink([this](std::string_view reply) {
    if (!options_.answers_status_requests && is_status_report(reply)) return;
    if (!options_.answers_cursor_reports && is_cursor_report(reply)) return;
    if (!options_.answers_device_attributes && is_device_attributes(reply)) return;
    if (replies_held_) {
      held_replies_ += reply;
    } else if (pty_.master() >= 0) {
      write_all(pty_.master(), reply);
    }
  });
}

PtySession::~PtySession() {
  // Must come before the error log is removed below, since describe() reads that file.
  if (std::getenv("VBALLS_E2E_SHOW") != nullptr) std::fprintf(stderr, "%s", describe().c_str());
  if (running()) {
    ::kill(pty_.job(), SIGKILL);
    // Blocks until the leader, which ends as its killed job ended, has been collected, so no
    // zombie stays behind in the test process.
    reap(true);
  }
  for (int fd : {input_fd_, output_fd_, pid_fd_}) {
    if (fd >= 0) ::close(fd);
  }
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  fs::remove(error_log_, ignored);
}

bool PtySession::start() {
  if (!pty_.open(options_.rows, options_.columns)) {
    failure_ = pty_.failure();
    return false;
  }
  set_nonblocking(pty_.master());

  int input_pipe[2] = {-1, -1};
  int output_pipe[2] = {-1, -1};
  // O_CLOEXEC keeps the original pipe ends from surviving an exec. The copies that dup2() puts on
  // 0 and 1 do not carry the flag, so the program keeps those.
  if (options_.input == InputKind::pipe && ::pipe2(input_pipe, O_CLOEXEC) != 0) return false;
  if (options_.output == OutputKind::pipe && ::pipe2(output_pipe, O_CLOEXEC) != 0) return false;

  // Everything the child needs is made before the fork.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!is_replaced_variable(*entry)) environment.emplace_back(*entry);
  }
  put_entry(environment, "TERM=xterm-256color");
  put_entry(environment, "HOME=" + options_.home.string());
  put_entry(environment, "LC_ALL=C.UTF-8");
  put_entry(environment, "SDL_AUDIODRIVER=dummy");
  put_entry(environment, "SDL_VIDEODRIVER=dummy");
  if (options_.comspec) put_entry(environment, "COMSPEC=" + *options_.comspec);
  // Comes last so that a test can override the defaults above: "TERM=linux" here replaces
  // "TERM=xterm-256color".
  for (const std::string& entry : options_.environment) put_entry(environment, entry);
  std::vector<char*> envp;
  // envp points into the strings, so environment must not grow or change after this; the same
  // holds for arguments and argv below.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string program = options_.program.string();
  std::vector<std::string> arguments = {program};
  const char* logs = std::getenv("VBALLS_E2E_VALGRIND");
  // An empty variable counts as unset, and another program given in the options runs without
  // valgrind even when the variable is set.
  if (logs != nullptr && *logs != '\0' && options_.program == vballs_program()) {
    std::string valgrind = on_path("valgrind");
    if (valgrind.empty()) {
      failure_ = "VBALLS_E2E_VALGRIND is set, but there is no valgrind on PATH";
      return false;
    }
    arguments = {valgrind,
                 "--tool=memcheck",
                 "--error-exitcode=99",
                 "--leak-check=full",
                 "--errors-for-leak-kinds=definite",
                 "--child-silent-after-fork=yes",
                 "--log-file=" + (fs::path(logs) / "vballs.%p.log").string(),
                 program};
    program = valgrind;
  }
  // Added after the program's path, so under valgrind these go to the program and are not read as
  // valgrind's own options.
  arguments.insert(arguments.end(), options_.arguments.begin(), options_.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string work = options_.working_dir.string();
  std::string log = error_log_.string();
  const int slave = pty_.slave();

  // The program runs as the foreground job of a session leader, as a login
  // shell would start it: in a process group of its own that is not
  // orphaned, so that job control stops it as it stops a program started
  // from a shell. The leader ends as the program ended: the same code, or
  // the same signal.
  auto program_job = [&] {
    int in = slave;
    if (options_.input == InputKind::pipe) in = input_pipe[0];
    if (options_.input == InputKind::null) in = ::open("/dev/null", O_RDONLY);
    int out = options_.output == OutputKind::pipe ? output_pipe[1] : slave;
    // Opened while the child still has the test's own user, so a program run as another user can
    // write to a log that user could not create.
    int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::closefrom(3);
    // Closed after the log has been opened: open() takes the lowest free number, so a log opened
    // with 0 already free would land there.
    if (options_.input == InputKind::closed) ::close(0);
    if (options_.output == OutputKind::closed) ::close(1);
    if (options_.file_size_limit_bytes) {
      // Soft and hard limit are equal, so an unprivileged program cannot raise it again. It covers
      // any regular file the program writes, including the error log on descriptor 2.
      rlimit limit{*options_.file_size_limit_bytes, *options_.file_size_limit_bytes};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(124);
    }
    // A blocked mask and ignored signals survive execve(), so without these resets the program
    // would inherit whatever the test runner had set.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTTOU}) {
      ::signal(sig, SIG_DFL);
    }
    // Must follow the resets: SIGHUP is in the list above too, and the later call decides that it
    // ends up ignored.
    for (int sig : options_.ignored_signals) ::signal(sig, SIG_IGN);
    if (options_.umask) ::umask(*options_.umask);
    // The early exits reach the test through wait_exit(): 126 for the directory, 124 for the size
    // limit or the user, and 127 when execve() fails.
    if (::chdir(work.c_str()) != 0) ::_exit(126);
    if (options_.unprivileged && !become_nobody()) ::_exit(124);
    // When both options are set under root, unprivileged wins: after become_nobody() the effective
    // uid is no longer 0 and this step is skipped.
    if (options_.user && ::geteuid() == 0 && !test_support::become(*options_.user, options_.group))
      ::_exit(124);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  };

  started_at_ = steady_clock::now();
  first_output_at_ = started_at_;
  if (!pty_.start(program_job, test_support::LeaderWatch::ends_as_the_job_ended,
                  options_.controlling_terminal)) {
    failure_ = pty_.failure();
    // Collects a leader that was already forked; with no leader it returns at once.
    reap(true);
    return false;
  }
  // Becomes readable when the leader ends, which wakes the poll in pump(). Where the kernel has no
  // such call this is -1, and pump() falls back to short timeouts.
  pid_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pty_.leader(), 0));
  if (input_pipe[0] >= 0) {
    ::close(input_pipe[0]);
    input_fd_ = input_pipe[1];
  }
  // The parent must let go of the write end: while it held a copy, the pipe would never report end
  // of file and wait_exit() would run to its deadline.
  if (output_pipe[1] >= 0) {
    ::close(output_pipe[1]);
    output_fd_ = output_pipe[0];
    set_nonblocking(output_fd_);
  }
  return true;
}

void PtySession::type(std::string_view bytes) {
  // Input kinds other than the pipe go to the terminal's keyboard, even when descriptor 0 is
  // /dev/null or closed. After close_input() the pipe is -1 and the bytes are dropped.
  int fd = options_.input == InputKind::pipe ? input_fd_ : pty_.master();
  if (fd >= 0) write_all(fd, bytes);
}

int PtySession::unread_input_bytes() const { return test_support::unread_bytes(pty_.slave()); }

bool PtySession::wait_unread_input_bytes(int count, milliseconds timeout) {
  steady_clock::time_point deadline = steady_clock::now() + timeout;
  while (unread_input_bytes() < count) {
    if (steady_clock::now() >= deadline) return false;
    pump(milliseconds(1));
  }
  return true;
}

std::string PtySession::take_unread_input() {
  return test_support::take_unread_input(pty_.slave());
}

// Releasing sends the held answers in the order they were produced, in one piece. Holding again
// before a release keeps those already collected.
void PtySession::hold_replies(bool hold) {
  replies_held_ = hold;
  if (hold || held_replies_.empty()) return;
  if (pty_.master() >= 0) write_all(pty_.master(), held_replies_);
  held_replies_.clear();
}

void PtySession::close_input() {
  if (input_fd_ >= 0) ::close(input_fd_);
  input_fd_ = -1;
}

void PtySession::send_signal(int signal_number) {
  // The running() check avoids signalling a process id that the kernel may have given away after
  // the program was reaped.
  if (running()) ::kill(pty_.job(), signal_number);
}

void PtySession::resize(int rows, int columns) {
  pty_.resize(rows, columns);
  screen_.resize(rows, columns);
}

void PtySession::signal_group(int signal_number) {
  // A negative id addresses the process group. The guard matters because kill(0, ...) would signal
  // the test's own group. running() is not asked, since members of the group can outlive the
  // program.
  if (pty_.job() > 0) ::kill(-pty_.job(), signal_number);
}

void PtySession::hang_up() {
  // Takes what the program has written so far, as nothing can be read once the master is closed.
  drain();
  pty_.close_master();
}

void PtySession::reap(bool block) {
  // The status is stored once; a second waitpid() could fail or meet a reused id.
  if (pty_.leader() <= 0 || exit_status_) return;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pty_.leader(), &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pty_.leader()) return;
  if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
  // The shell's convention: a program ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) exit_status_ = 128 + WTERMSIG(status);
}

void PtySession::pump(milliseconds timeout) {
  pollfd fds[3];
  nfds_t count = 0;
  fds[count++] = {pty_.master(), POLLIN, 0};
  if (output_fd_ >= 0) fds[count++] = {output_fd_, POLLIN, 0};
  // Without a pidfd the exit is noticed by looking again every 10 ms.
  if (pid_fd_ >= 0 && running()) {
    fds[count++] = {pid_fd_, POLLIN, 0};
  } else if (running()) {
    timeout = std::min(timeout, milliseconds(10));
  }
  int ready = ::poll(fds, count, static_cast<int>(timeout.count()));
  // An interrupted poll is treated like a timeout: the steps below still run, and the caller
  // checks its own deadline.
  if (ready < 0 && errno != EINTR) return;
  drain();
  reap(false);
  // The program may have written between the drain above and its end, so a second read picks up
  // that last output.
  if (exit_status_) drain();
}

void PtySession::drain() {
  std::string chunk;
  read_available(pty_.master(), chunk, &terminal_bytes_);
  if (!chunk.empty()) {
    // Tested before the append, while an empty buffer still means that this chunk is the first.
    if (terminal_output_.empty()) first_output_at_ = steady_clock::now();
    terminal_output_ += chunk;
    feed_screen(chunk);
  }
  if (output_fd_ >= 0 && !read_available(output_fd_, piped_output_, nullptr)) {
    ::close(output_fd_);
    // The -1 also tells wait_exit() that every writer of the pipe has gone.
    output_fd_ = -1;
  }
}

void PtySession::feed_screen(std::string_view chunk) {
  if (!options_.answers_kitty_query) {
    screen_.feed(chunk);
    return;
  }
  // The answer goes back where the query stands, before libvterm's answer
  // to what follows it (DA1, the fence the program waits for).
  constexpr std::string_view kQuery = "\x1b[?u";
  // A query can be split between two reads, so the search runs over the carried bytes plus the new
  // ones, while only the new ones are fed to the screen.
  const std::string seen = kitty_query_tail_ + std::string(chunk);
  const std::size_t carried = kitty_query_tail_.size();
  std::size_t fed = 0;  // of chunk
  for (std::size_t at = seen.find(kQuery); at != std::string::npos;
       at = seen.find(kQuery, at + 1)) {
    // Converts the position to an offset in chunk, just past the query. If ESC [ ? was carried (3
    // bytes) and chunk starts with "u", then at is 0 and end is 0 + 4 - 3 = 1: the "u" is fed,
    // then the answer is sent.
    const std::size_t end = at + kQuery.size() - carried;
    screen_.feed(chunk.substr(fed, end - fed));
    fed = end;
    if (pty_.master() >= 0) write_all(pty_.master(), "\x1b[?0u");
  }
  screen_.feed(chunk.substr(fed));
  // Keeps at most 3 bytes, one less than the query's 4, so a query that has been answered cannot
  // be found again in the next chunk.
  kitty_query_tail_ = seen.substr(seen.size() - std::min(seen.size(), kQuery.size() - 1));
}

bool PtySession::wait_until(const std::function<bool(const VtermScreen&)>& condition,
                            milliseconds timeout) {
  steady_clock::time_point deadline = steady_clock::now() + timeout;
  drain();
  for (;;) {
    // Checked before the deadline, so even a zero timeout gets one look at the screen.
    if (condition(screen_)) return true;
    steady_clock::time_point now = steady_clock::now();
    if (now >= deadline) return false;
    if (!running()) {
      // Nothing more can come; one last read of what is left.
      drain();
      return condition(screen_);
    }
    // duration_cast rounds down: with 0.4 ms left the poll would get 0 and the loop would spin, so
    // 1 ms is added.
    pump(std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1));
  }
}

bool PtySession::wait_stopped(milliseconds timeout) {
  steady_clock::time_point deadline = steady_clock::now() + timeout;
  std::string stat_file = "/proc/" + std::to_string(pty_.job()) + "/stat";
  while (running() && steady_clock::now() < deadline) {
    // The state is the field after the command's name in parentheses.
    std::string stat = read_bytes_of(stat_file);
    // The last ')' is searched for because a command's name may contain one itself: in "7 (a) b) T
    // 1" the state stands two characters after the final parenthesis.
    std::size_t name_end = stat.rfind(')');
    if (name_end != std::string::npos && name_end + 2 < stat.size() &&
        (stat[name_end + 2] == 'T' || stat[name_end + 2] == 't')) {
      drain();
      return true;
    }
    // A stop wakes no descriptor of ours: look again after a short read of
    // the output.
    pump(milliseconds(5));
  }
  return false;
}

bool PtySession::wait_for_text(std::string_view text, milliseconds timeout) {
  // Rows count from 1, so find_row() gives 0 when the text is nowhere on the screen.
  return wait_until([text](const VtermScreen& s) { return s.find_row(text) != 0; }, timeout);
}

std::optional<int> PtySession::wait_exit(milliseconds timeout) {
  steady_clock::time_point deadline = steady_clock::now() + timeout;
  while (running()) {
    steady_clock::time_point now = steady_clock::now();
    if (now >= deadline) break;
    pump(std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1));
  }
  drain();
  // A piped standard output ends when every writer has gone.
  while (output_fd_ >= 0 && steady_clock::now() < deadline) {
    pollfd p{output_fd_, POLLIN, 0};
    ::poll(&p, 1, 50);
    drain();
  }
  return exit_status_;
}

std::string PtySession::error_output() const {
  std::ifstream in(error_log_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<long> PtySession::peak_memory_kib() const {
  if (!running()) return std::nullopt;
  std::istringstream status(read_bytes_of("/proc/" + std::to_string(pty_.job()) + "/status"));
  for (std::string line; std::getline(status, line);) {
    // The 6 skips "VmHWM:"; strtol then passes over the blanks and stops before the unit. Under
    // valgrind the figure is that of the valgrind process.
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return std::nullopt;
}

termios PtySession::terminal_modes() const { return pty_.modes_now(); }

bool PtySession::scroll_region_is_full() const {
  // A new screen of the current size replays the whole output, so the probe leaves the live screen
  // and its reply sink alone.
  VtermScreen replay(screen_.rows(), screen_.columns(), screen_.colour_rules());
  replay.feed(terminal_output_);
  return replay.scrolls_whole_screen();
}

bool PtySession::pen_is_default() const {
  VtermScreen replay(kScreenRows, kScreenColumns, screen_.colour_rules());
  replay.feed(terminal_output_);
  // A cursor move changes no colour; the cell written there shows the pen.
  replay.feed("\x1b[1;1HX");
  const ScreenCell cell = replay.cell(1, 1);
  // In a cell, -1 stands for the terminal's default colour, as opposed to one chosen by number.
  return cell.glyph == U'X' && cell.ansi_foreground == -1 && cell.ansi_background == -1 &&
         !cell.blink && !cell.bold;
}

int PtySession::kitty_flags_left() const {
  int depth = 0;
  const std::string& out = terminal_output_;
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;
       at = out.find("\x1b[", at + 1)) {
    std::size_t p = at + 2;
    if (p >= out.size() || (out[p] != '>' && out[p] != '<')) continue;
    const char kind = out[p++];
    std::size_t digits = p;
    while (p < out.size() && out[p] >= '0' && out[p] <= '9') ++p;
    // Other sequences that begin alike, such as ESC [ >4;2m, stop at a byte that is not 'u' and
    // are left out of the count.
    if (p >= out.size() || out[p] != 'u') continue;
    if (kind == '>') {
      ++depth;
    } else {
      // A pop without a number takes one entry: after two pushes, ESC [ <u leaves 1 and ESC [ <2u
      // leaves 0. The count is not clamped, so extra pops make it negative.
      depth -= p > digits ? std::stoi(out.substr(digits, p - digits)) : 1;
    }
  }
  return depth;
}

// Reports what has been read so far without reading more from the terminal, and can be called
// before start() or after a failed one.
std::string PtySession::describe() const {
  std::ostringstream out;
  if (!failure_.empty()) out << "start failed: " << failure_ << "\n";
  out << "program " << options_.program << " in " << options_.working_dir << ", ";
  if (exit_status_) {
    out << "exited with " << *exit_status_ << "\n";
  } else {
    out << (pty_.job() > 0 ? "still running" : "not started") << "\n";
  }
  out << screen_.dump();
  // The end of what the program wrote, control bytes made visible.
  constexpr std::size_t kTail = 400;
  std::string_view tail(terminal_output_);
  if (tail.size() > kTail) tail.remove_prefix(tail.size() - kTail);
  out << "last bytes to the terminal: ";
  for (char c : tail) {
    // Where char is signed, a UTF-8 byte such as 0xE2 would be negative and pass for a control
    // byte; as unsigned it is printed as it is.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 0x1b) {
      out << "\\e";
    } else if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out << hex;
    } else {
      out << c;
    }
  }
  out << "\n";
  std::string errors = error_output();
  if (!errors.empty()) out << "standard error:\n" << errors << "\n";
  if (options_.output == OutputKind::pipe) out << "standard output:\n" << piped_output_ << "\n";
  return out.str();
}

}  // namespace vballs::e2e
