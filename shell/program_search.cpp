/*
 * Turns a typed name into a file and the way to run it. The name is first matched against the
 * directory's DOS names, and a match is classified by its first bytes before its extension counts.
 * When no DOS name matches, the name is tried as typed on the host, where only native programs are
 * accepted.
 */
#include "shell/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>

#include "shell/dos_directory.h"
#include "shell/dos_name.h"

namespace vballs::shell {
namespace {

constexpr std::array<std::string_view, 3> kProgramExtensions{"COM", "EXE", "BAT"};

std::string first_bytes(const std::string& path, std::size_t count) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes(count, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(count));
  // A file that cannot be read gives an empty string, which matches no signature.
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return bytes;
}

bool is_regular_file(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string extension_of(const NameFields& fields) {
  std::string extension;
  for (std::size_t i = kBaseLength; i < kFieldsLength && fields[i] != ' '; ++i)
    extension += fields[i];
  return extension;
}

}  // namespace

std::optional<ProgramKind> kind_of(const std::string& path, std::string_view dos_extension) {
  const std::string magic = first_bytes(path, 4);
  // The content goes before the extension, so an ELF file named TOOL.COM is native. The literal is
  // in two pieces because the E would otherwise be read as a hexadecimal digit of the escape.
  if (magic ==
          "\x7F"
          "ELF" ||
      magic.starts_with("#!"))
    return ::access(path.c_str(), X_OK) == 0 ? ProgramKind::native : ProgramKind::not_runnable;
  if (magic.starts_with("MZ") || magic.starts_with("ZM")) return ProgramKind::dos_executable;
  if (dos_extension == "COM" || dos_extension == "EXE") return ProgramKind::dos_executable;
  if (dos_extension == "BAT") return ProgramKind::dos_batch;
  return std::nullopt;
}

std::optional<Program> find_program(std::string_view typed) {
  const std::optional<TypedPath> typed_path = resolve_typed_path(typed);
  if (!typed_path || typed_path->name.empty()) return std::nullopt;
  const std::optional<DosPattern> pattern = parse_pattern(typed_path->name);
  if (pattern && !pattern->has_wildcards()) {
    const bool has_extension = typed_path->name.find('.') != std::string::npos;
    const std::vector<DirectoryEntry> entries = dos_entries(typed_path->directory);
    for (std::size_t tried = 0; tried < (has_extension ? 1 : kProgramExtensions.size()); ++tried) {
      DosPattern wanted = *pattern;
      if (!has_extension) {
        for (std::size_t i = 0; i < kExtensionLength; ++i)
          wanted.upper[kBaseLength + i] = kProgramExtensions[tried][i];
      }
      const std::vector<DirectoryEntry> found = matching_files(entries, wanted);
      if (found.empty()) continue;
      const DirectoryEntry& file = found.front();
      const std::optional<ProgramKind> kind = kind_of(
          path_in(typed_path->directory, file.host_name), extension_of(file.dos_name.upper));
      // The first match settles the search: a README.TXT that holds plain text has no kind and
      // ends it, without a try as a host name.
      if (!kind) return std::nullopt;
      return Program{typed_path->directory, file.host_name, dos_text(file.dos_name.upper), *kind};
    }
  }
  const std::string path = path_in(typed_path->directory, typed_path->name);
  if (!is_regular_file(path)) return std::nullopt;
  // Without an extension only the first bytes count. An MZ file is turned away below, and so is a
  // file of no known kind, since an empty optional differs from both values.
  const std::optional<ProgramKind> kind = kind_of(path, "");
  if (kind != ProgramKind::native && kind != ProgramKind::not_runnable) return std::nullopt;
  return Program{typed_path->directory, typed_path->name, "", *kind};
}

}  // namespace vballs::shell
