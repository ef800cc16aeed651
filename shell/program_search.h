#pragma once

// Finding the program that LOADHIGH names, and telling how it runs.

#include <optional>
#include <string>
#include <string_view>

namespace vballs::shell {

enum class ProgramKind {
  dos_executable,  // an MZ executable, or a .COM/.EXE image for DOSBox
  dos_batch,       // a .BAT file for DOSBox's shell
  native,          // an ELF executable, or a script with its #! line, with its run bit
  not_runnable,    // native, but without its run bit
};

struct Program {
  std::string directory;  // host directory, "." for the current one
  std::string host_name;
  std::string dos_name;  // "VORTANO.EXE"; empty for a native program found by its host name
  ProgramKind kind = ProgramKind::not_runnable;
};

// As DOS finds a program: the name case-insensitively among DOS names, with
// .COM, .EXE and .BAT tried in that order when no extension is given; then,
// for a native program only, a file of exactly that host name. Wildcards
// find nothing.
std::optional<Program> find_program(std::string_view typed);

// The kind of the file at `path`, from its first bytes, its run bit and its
// DOS extension ("COM", "EXE", "BAT" or anything else).
std::optional<ProgramKind> kind_of(const std::string& path, std::string_view dos_extension);

}  // namespace vballs::shell
