#pragma once

// The FreeDOS test equipment and the floppies made from it: the boot floppy
// (the kernel and FreeCom) with FreeDOS's ATTRIB, read where
// VBALLS_FREEDOS_DIR names (at run time) or beside the source tree
// (../shared/freedos), never copied into the tree; each test works on its
// own copy of the image. The floppies are read and written with mtools.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vballs::freedos_test {

namespace fs = std::filesystem;

fs::path freedos_dir();
// Empty when the FreeDOS files, QEMU, mtools and the DOS programs are all
// there, else the reason the FreeDOS tests skip.
std::string why_freedos_cannot_run();

class Floppy {
 public:
  // A copy of FreeDOS's boot floppy at `path`, writable, with ATTRIB.COM.
  static Floppy boot_copy(const fs::path& path);
  // An empty 1.44 MB floppy.
  static Floppy blank(const fs::path& path);

  const fs::path& path() const { return path_; }

  // `dos_path` is "DIR/NAME.EXT" on the floppy ("NAME.EXT" at its root).
  void put(const fs::path& host_file, const std::string& dos_path);
  void put_text(const std::string& dos_path, const std::string& text);
  void make_dir(const std::string& dos_dir);
  // AUTOEXEC.BAT of these lines, each ended by CR LF.
  void autoexec(const std::vector<std::string>& lines);
  // The game's directory: the demo game, VBALLS.COM, DUMP.COM and
  // PLAINKBD.COM. With
  // `moment`, VORTANO.EXE is MOMENT.COM and the game is DEMO.EXE.
  void put_game(const std::string& dos_dir, bool moment);

  // The files of a directory by name, byte for byte, and their DOS
  // attributes ("A R" and the like, as mattrib lists them).
  std::map<std::string, std::string> files(const std::string& dos_dir) const;
  std::map<std::string, std::string> attributes(const std::string& dos_dir) const;

 private:
  explicit Floppy(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// Runs an mtools command (arguments quoted here); its output, or none when
// it failed.
bool mtools(const std::vector<std::string>& arguments, std::string* output = nullptr);

}  // namespace vballs::freedos_test
