#include "tests/shell/shell_test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "shell/dos_name.h"
#include "tests/support/child_process.h"
#include "tests/support/exit_cleanup.h"
#include "tests/support/test_user.h"

extern char** environ;

namespace vballs::shell::testing {
namespace {

namespace fs = std::filesystem;

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The interpreter as another user can reach it: the build tree may lie
// where only its owner may go, so that user gets a copy in a scratch
// directory open to all.
const std::string& shell_for_any_user() {
  static const ScratchDir dir("vballs-shell-test.");
  static const std::string path = [] {
    const std::string copy = dir / "vballs-shell";
    fs::copy_file(VBALLS_SHELL_PATH, copy);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(copy.c_str(), 0755);
    return copy;
  }();
  return path;
}

}  // namespace

LinkedGame::LinkedGame() {
  write_file(game / "score1.dat", "1", 0644);
  write_file(outside_file(), "outside", 0644);
  outside.subdir("dir");
  fs::create_symlink(outside_file(), game / "score7.dat");
  fs::create_symlink(outside / "missing.dat", game / "score8.dat");
  fs::create_symlink(outside_dir(), game / "score9.dat");
}

bool is_link(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

FileSet files_in(const std::string& directory) {
  FileSet files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (entry.is_regular_file())
      files[entry.path().filename().string()] = read_file(entry.path().string());
  }
  return files;
}

void write_files(const std::string& directory, const FileSet& files) {
  for (const auto& [name, content] : files) write_file(directory + "/" + name, content);
}

void copy_demo_game(const std::string& directory, bool upper_case) {
  for (const fs::directory_entry& entry : fs::directory_iterator(VBALLS_DEMO_DIR)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const std::string source = entry.path().string();
    write_file(directory + "/" + (upper_case ? dos_upper(name) : name), read_file(source),
               mode_of(source));
  }
}

bool immutable_flag_works(const std::string& directory) {
  const std::string probe = directory + "/immutable.probe";
  write_file(probe, "probe");
  bool works = false;
  if (test_support::set_immutable(probe, true)) {
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CLOEXEC);
    works = fd < 0;
    if (fd >= 0) ::close(fd);
    test_support::set_immutable(probe, false);
  }
  ::unlink(probe.c_str());
  return works;
}

void give_to(const std::string& path, uid_t user) { give_to(path, user, user); }

void give_to(const std::string& path, uid_t user, gid_t group) {
  ::chown(path.c_str(), user, group);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
    ::lchown(entry.path().c_str(), user, group);
}

ShellRun run_shell(const std::string& directory, const std::string& command_line,
                   const RunOptions& options) {
  return run_shell_with(directory, {"/C", command_line}, options);
}

ShellRun run_shell_with(const std::string& directory, const std::vector<std::string>& arguments,
                        const RunOptions& options) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    bool replaced = false;
    for (const std::string& setting : options.settings) {
      const std::size_t name_length = setting.find('=');
      if (variable.substr(0, name_length + 1) ==
          std::string_view(setting).substr(0, name_length + 1))
        replaced = true;
    }
    if (!replaced) environment.emplace_back(variable);
  }
  environment.insert(environment.end(), options.settings.begin(), options.settings.end());
  std::vector<char*> envp;
  for (std::string& setting : environment) envp.push_back(setting.data());
  envp.push_back(nullptr);

  std::vector<std::string> words{options.user ? shell_for_any_user() : VBALLS_SHELL_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int input[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // The shell, and the DOSBox it may start, go with the test.
  const pid_t parent = ::getpid();
  const pid_t child = test_support::fork_child(test_support::ChildGroup::own_group);
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(125);
    ::umask(options.umask);
    if (options.user) {
      if (!test_support::become(*options.user, options.group.value_or(*options.user)))
        ::_exit(126);
      // A change of user clears the parent-death signal.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::raise(SIGKILL);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  ::signal(SIGPIPE, SIG_IGN);  // a shell that never reads its input
  write_all(input[1], options.input);
  ::close(input[1]);

  ShellRun run;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(output[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(output[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  test_support::release_group(child);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace vballs::shell::testing
