/*
 * Collects the peak memory of whole runs and the sizes of three built programs into one group.
 * Memory is read twice in a run, from the live process at the gate and from the records its
 * commands leave, and the larger value stands. The two ELF programs are sized from their program
 * headers, the .COM file by its length on disk. A failed run drops the peaks gathered so far, but
 * the sizes are reported regardless.
 */
#include "bench/size_figures.h"

#include <elf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/figure_table.h"
#include "bench/road_run.h"
#include "bench/session_steps.h"
#include "bench/statistics.h"
#include "tests/e2e/pty_session.h"

namespace vballs::bench {
namespace {

namespace fs = std::filesystem;

constexpr double kPeakLimitMib = 16;
constexpr double kProgramLimitKib = 256;
constexpr double kComLimitBytes = 48 * 1024;

// What a 64-bit ELF program maps from its file and beside it (the memory
// sizes of its loadable segments, its BSS among them): its size without
// the debugging information that the file may carry.
std::optional<double> loaded_bytes(const fs::path& program) {
  // A file that cannot be opened or is shorter than the header fails at the first read below, and
  // so gives no value either.
  std::ifstream in(program, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::string_view(reinterpret_cast<const char*>(header.e_ident), 4) != ELFMAG ||
      header.e_ident[EI_CLASS] != ELFCLASS64) {
    return std::nullopt;
  }
  double total = 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    // The entry size comes from the header, not from the struct: with a table at 64 and entries of
    // 56 bytes, entry 2 is read at 176.
    in.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) return std::nullopt;
    // p_memsz is what the segment takes in memory, so zero-filled data that has no bytes in the
    // file is counted. Other segment types are left out, since they mostly describe parts of the
    // loadable ones.
    if (segment.p_type == PT_LOAD) total += static_cast<double>(segment.p_memsz);
  }
  return total;
}

Figure program_size(const char* name, const fs::path& program) {
  const std::string what = std::string(name) + ", as loaded";
  std::optional<double> bytes = loaded_bytes(program);
  if (!bytes) {
    return unmeasured(what, "KiB", kProgramLimitKib,
                      program.string() + " is not a 64-bit ELF program", Outcome::failed);
  }
  std::error_code ignored;
  const double file = static_cast<double>(fs::file_size(program, ignored));
  return measured(what, *bytes / 1024, "KiB", kProgramLimitKib,
                  "its loadable segments; its file " + number_text(file / 1024) +
                      " KiB with the debugging information",
                  "a small program of a few dozen files");
}

Figure com_size() {
  const char* what = "VBALLS.COM";
  const fs::path com = VBALLS_FIGURES_DOS_COM;
  std::error_code error;
  // An empty path means the build made no such program, and no failed outcome is passed; a path
  // that names no file is marked failed below.
  if (com.empty()) {
    return unmeasured(
        what, "B", kComLimitBytes,
        "VBALLS.COM is not built here (VBALLS_DOS is off, or clang++ or g++-multilib is missing)");
  }
  const std::uintmax_t bytes = fs::file_size(com, error);
  if (error)
    return unmeasured(what, "B", kComLimitBytes, com.string() + " is missing", Outcome::failed);
  return measured(what, static_cast<double>(bytes), "B", kComLimitBytes, "",
                  "48 KiB, as its link enforces: code, data and stack share one 64 KiB segment");
}

}  // namespace

FigureGroup size_figures(int runs) {
  FigureGroup group{"Memory and size"};
  const char* peak_what = "peak resident memory over a whole run";
  std::vector<double> peaks;
  for (int i = 0; i < runs; ++i) {
    RoadRun road({});
    if (!road.start() || !road.answer() || !road.wait_for_gate()) {
      group.figures.push_back(
          unmeasured(peak_what, "MiB", kPeakLimitMib, road.failure(), Outcome::failed));
      peaks.clear();
      break;
    }
    // This has to be read while the program still waits at the gate, as its /proc entry goes away
    // with it. An unreadable value counts as 0 and leaves the peak to the commands' records.
    double peak = peak_resident_kib(road.session().pid()).value_or(0);
    if (!road.pass_gate_and_finish()) {
      group.figures.push_back(
          unmeasured(peak_what, "MiB", kPeakLimitMib, road.failure(), Outcome::failed));
      // Emptying the list keeps a partial series from adding a measured figure beside the
      // unmeasured one.
      peaks.clear();
      break;
    }
    // Each command reads the launcher's peak so far as it ends.
    for (const CommandRun& command : road.interpreter().commands()) {
      // The kernel's peak never falls during a run, so the largest reading is the latest one: 9000
      // KiB at the gate and 9400 at a later command give 9400.
      peak = std::max(peak, command.parent_peak_kib);
    }
    peaks.push_back(peak);
  }
  if (!peaks.empty()) {
    const Spread s = spread_of(peaks);
    // The limit is held against the worst run; the median appears only in the note.
    group.figures.push_back(
        measured(peak_what, s.most / 1024, "MiB", kPeakLimitMib,
                 "the worst of " + counted(s.count, "run") + " to their end, median " +
                     number_text(s.median / 1024) + " MiB; no sound device",
                 "the program and its libraries, SDL2 among them, with room to spare"));
  }
  group.figures.push_back(program_size("vballs", e2e::vballs_program()));
  group.figures.push_back(program_size("vballs-shell", e2e::vballs_shell_program()));
  group.figures.push_back(com_size());
  return group;
}

}  // namespace vballs::bench
