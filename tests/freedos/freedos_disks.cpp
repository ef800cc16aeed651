/*
 * Prepares floppy images for FreeDOS and reads them back without mounting them. What is on an
 * image is changed and listed by mtools commands, which one helper runs through the shell. Text
 * and whole game folders are first laid out in a scratch folder on the host, then copied in file
 * by file through put. A separate check tells beforehand which needed file or program is absent.
 */
#include "tests/freedos/freedos_disks.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/dos/dos_game.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_words.h"
#include "tests/support/test_files.h"

namespace vballs::freedos_test {
namespace {

constexpr const char* kBootImage = "freedos-boot-1440k.img";
constexpr const char* kAttrib = "ATTRIB.COM";

// The name goes into the shell line unquoted, so it must be a plain command name.
bool on_path(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string upper(std::string text) {
  // The cast matters because toupper is undefined for negative values, which a plain char above
  // 127 can have.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "::" is mtools' name for the image given with -i, so "GAME/A.DAT" becomes "::/GAME/A.DAT".
std::string on_floppy(const std::string& dos_path) { return "::/" + dos_path; }

}  // namespace

fs::path freedos_dir() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("VBALLS_FREEDOS_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  return VBALLS_FREEDOS_DEFAULT_DIR;
}

// The first check that fails gives the reason; when all of these pass, the answer is that of the
// DOS programs' own check.
std::string why_freedos_cannot_run() {
  // With an error code, a folder that cannot be looked into counts as a missing file instead of
  // throwing.
  std::error_code ignored;
  for (const char* name : {kBootImage, kAttrib}) {
    if (!fs::is_regular_file(freedos_dir() / name, ignored)) {
      return "no FreeDOS " + std::string(name) + " in " + freedos_dir().string() +
             " (set VBALLS_FREEDOS_DIR to the folder of the FreeDOS test files)";
    }
  }
  if (!on_path("qemu-system-i386")) {
    return "qemu-system-i386 is not installed (tools/install-deps.sh --tests)";
  }
  if (!on_path("mcopy")) return "mtools is not installed (tools/install-deps.sh --tests)";
  if (!fs::is_regular_file(dos_test::test_program("PLAINKBD.COM"), ignored)) {
    return dos_test::test_program("PLAINKBD.COM").string() + " has not been built";
  }
  return dos_test::why_dos_programs_missing();
}

// True only when the command exits with 0; a death by signal is false. The output, with errors
// mixed in, is handed over even when the command failed.
bool mtools(const std::vector<std::string>& arguments, std::string* output) {
  std::string line = "MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1";
  for (const std::string& a : arguments) {
    line += ' ';
    line += test_support::shell_quoted(a);
  }
  line += " 2>&1";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string out;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  int status = ::pclose(pipe);
  if (output != nullptr) *output = out;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Floppy Floppy::boot_copy(const fs::path& path) {
  fs::copy_file(freedos_dir() / kBootImage, path, fs::copy_options::overwrite_existing);
  // The copy takes over the permissions of its source, and the put below has to write into it even
  // when the source is read-only.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  Floppy floppy(path);
  floppy.put(freedos_dir() / kAttrib, kAttrib);
  return floppy;
}

Floppy Floppy::blank(const fs::path& path) {
  std::error_code ignored;
  // An older image at this path goes first, so that mformat -C creates the file anew.
  fs::remove(path, ignored);
  mtools({"mformat", "-C", "-i", path.string(), "-f", "1440", "::"});
  return Floppy(path);
}

void Floppy::put(const fs::path& host_file, const std::string& dos_path) {
  // -o overwrites a file of the same name without asking, as nobody is there to answer.
  mtools({"mcopy", "-o", "-i", path_.string(), host_file.string(), on_floppy(dos_path)});
  // A read-only copy in the tree stays writable on the floppy.
  mtools({"mattrib", "-i", path_.string(), "-r", on_floppy(dos_path)});
}

void Floppy::put_text(const std::string& dos_path, const std::string& text) {
  test_support::ScratchDir scratch("vballs-floppy-");
  fs::path file = scratch / "file";
  test_support::write_file(file.string(), text);
  put(file, dos_path);
}

void Floppy::make_dir(const std::string& dos_dir) {
  mtools({"mmd", "-i", path_.string(), on_floppy(dos_dir)});
}

void Floppy::autoexec(const std::vector<std::string>& lines) {
  std::string text;
  // DOS lines end in CR LF: "A" and "B" become "A\r\nB\r\n".
  for (const std::string& line : lines) text += line + "\r\n";
  put_text("AUTOEXEC.BAT", text);
}

void Floppy::put_game(const std::string& dos_dir, bool moment) {
  test_support::ScratchDir scratch("vballs-game-");
  fs::path game = scratch.subdir("game");
  dos_test::make_dos_game_dir(game, moment);
  fs::copy_file(dos_test::test_program("PLAINKBD.COM"), game / "PLAINKBD.COM");
  // With "GAME" a file goes to "GAME/SCORE1.DAT", with an empty folder name to "SCORE1.DAT" in the
  // root. The folder has to be made before anything is copied into it.
  std::string prefix = dos_dir.empty() ? "" : dos_dir + "/";
  if (!dos_dir.empty()) make_dir(dos_dir);
  for (const auto& entry : fs::directory_iterator(game)) {
    put(entry.path(), prefix + upper(entry.path().filename().string()));
  }
}

std::map<std::string, std::string> Floppy::files(const std::string& dos_dir) const {
  test_support::ScratchDir scratch("vballs-floppy-");
  fs::path out = scratch.subdir("out");
  // The pattern takes what lies directly in the folder; its subfolders are not descended into.
  std::string from = on_floppy(dos_dir.empty() ? "*" : dos_dir + "/*");
  mtools({"mcopy", "-n", "-i", path_.string(), from, out.string() + "/"});
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    // Upper-case keys let a caller look a file up without knowing the case mcopy gave it on the
    // host.
    found[upper(entry.path().filename().string())] = test_support::read_file(entry.path().string());
  }
  return found;
}

// Maps each name to its flags without the blanks: the line shown below gives "SCORE1.DAT" the
// value "AR". A file with no flags set is present with an empty value.
std::map<std::string, std::string> Floppy::attributes(const std::string& dos_dir) const {
  std::string listing;
  std::string of = on_floppy(dos_dir.empty() ? "*" : dos_dir + "/*");
  mtools({"mattrib", "-i", path_.string(), of}, &listing);
  // Lines like "  A  R      ::/GAME/SCORE1.DAT": the flags, then the name.
  std::map<std::string, std::string> found;
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find('\n', at);
    // A last line without a newline is still taken; the next start then lies past the end and
    // stops the loop.
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(at, end - at);
    at = end + 1;
    std::size_t name_at = line.find("::/");
    // Error messages share the listing, and a line without an image path is skipped.
    if (name_at == std::string::npos) continue;
    std::string name = line.substr(name_at + 3);
    // In the root no slash is left after "::/", and the rest is already the bare name.
    if (std::size_t slash = name.rfind('/'); slash != std::string::npos)
      name = name.substr(slash + 1);
    std::string flags;
    for (char c : line.substr(0, name_at)) {
      if (c != ' ') flags += c;
    }
    found[upper(name)] = flags;
  }
  return found;
}

}  // namespace vballs::freedos_test
