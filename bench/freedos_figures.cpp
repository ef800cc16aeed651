// vballs_freedos_figures [--runs N] [--com VBALLS.COM] [--markdown FILE]: VBALLS.COM on
// FreeDOS in QEMU (the FreeDOS lane's machine, tests/freedos/), N whole
// roads in one boot, typed at the PC's keyboard at FreeCom's prompt: the
// count 300 refused, 42 taken, the show, the key gate and the ten commands,
// with MEMBLKS.COM standing in for the game. Each figure beside its limit:
//
//   - the BIOS ticks lost per run: the time-of-day count at 0040:006C
//     against QEMU's own clock (the host's, which QEMU's PIT follows: the
//     machine runs on MachineClock::host, not the lane's -icount), each
//     read at the moment the count moves on, before and after the run. The
//     screen is looked at every 500 ms meanwhile: each look through QEMU's
//     monitor holds the machine, and QEMU's PIT, catching up after a hold,
//     loses the interrupts of the fast timer that tones run: with looks
//     every 50 ms single runs came out up to 0.7 ticks off either way, with
//     looks every 500 ms within 0.13 (FreeCom alone: within 0.05 either way);
//     looks every few milliseconds make the BIOS count run ahead of the
//     host's clock, VBALLS or not;
//   - the memory VBALLS holds while a command runs, from DOS's chain of
//     memory blocks as the game finds it, against its own blocks;
//   - the time from Enter after "VBALLS" to the title and prompt drawn, in
//     runs of their own that look at the screen every 2 ms.
//
// --com measures another build of VBALLS.COM (an older one, say). Without
// the FreeDOS files, QEMU or mtools every figure is "not measured", with
// the reason. Exits 1 when a figure is over its limit.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/figure.h"
#include "bench/figure_limits.h"
#include "bench/figure_table.h"
#include "bench/machine.h"
#include "bench/statistics.h"
#include "platform/pit_clock.h"
#include "tests/dos/dos_game.h"
#include "tests/freedos/freedos_disks.h"
#include "tests/freedos/qemu_machine.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace bench = vballs::bench;
namespace fd = vballs::freedos_test;
using Clock = std::chrono::steady_clock;

constexpr double kTicksPerSecond =
    static_cast<double>(vballs::platform::kPitHz) / vballs::platform::kTicksPerClockTick;
const std::string kPromptRow = std::string(36, ' ') + "?";
// How often the clock's runs look at the screen, in milliseconds (above).
constexpr int kLookInterval = 500;

// The host's time at which the BIOS count moves on, and the count then.
struct TickEdge {
  Clock::time_point at;
  std::uint32_t ticks = 0;
};

std::optional<TickEdge> next_tick_edge(fd::QemuMachine& pc) {
  const std::uint32_t from = pc.bios_ticks();
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    std::uint32_t now = pc.bios_ticks();
    if (now != from) return TickEdge{Clock::now(), now};
  }
  return std::nullopt;
}

bool at_prompt(const vballs::dos_test::DumpedScreen& s, const std::string& reply) {
  std::string row = kPromptRow + (reply.empty() ? "" : " " + reply);
  return s.cursor_row() >= 1 && s.row_text(s.cursor_row()) == row;
}

bool at_freecom(const vballs::dos_test::DumpedScreen& s) {
  return s.cursor_row() >= 1 && s.row_text(s.cursor_row()) == "A:\\GAME>";
}

struct Measured {
  std::vector<double> ticks_lost;
  std::vector<double> run_seconds;
  std::vector<double> baseline_lost;  // FreeCom alone, as long as a run
  std::vector<double> title_ms;
  std::string blocks;  // MEMBLKS.TXT
  std::string failure;
};

Measured measure(const std::filesystem::path& com, int runs) {
  Measured m;
  vballs::test_support::ScratchDir scratch("vballs-freedos-figures-");
  fd::Floppy boot = fd::Floppy::boot_copy(scratch / "boot.img");
  boot.put_game("GAME", false);
  boot.put(com, "GAME/VBALLS.COM");
  boot.put(vballs::dos_test::test_program("MEMBLKS.COM"), "GAME/VORTANO.EXE");
  boot.autoexec({"@echo off", "set PATH=A:\\", "cd \\GAME", "prompt $p$g"});
  fd::MachineOptions options;
  options.boot_floppy = boot.path();
  options.work = scratch.subdir("qemu");
  options.clock = fd::MachineClock::host;
  fd::QemuMachine pc(options);
  auto fail = [&](const std::string& why) {
    m.failure = why + "\n" + pc.describe();
    return m;
  };
  if (!pc.start()) return fail("QEMU did not start");
  if (!pc.wait_for_screen(at_freecom)) return fail("no FreeCom prompt");
  for (int run = 0; run < 2 * runs; ++run) {
    const bool timing_title = run >= runs;
    pc.set_poll_interval(std::chrono::milliseconds(timing_title ? 2 : kLookInterval));
    std::optional<TickEdge> before = next_tick_edge(pc);
    if (!before) return fail("the BIOS clock stands still");
    pc.type("vballs");
    pc.press("ret");
    const auto entered = Clock::now();
    if (!pc.wait_for_screen([](const auto& s) { return at_prompt(s, ""); })) {
      return fail("no title");
    }
    if (timing_title) {
      m.title_ms.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - entered).count());
    }
    pc.type("300\r");
    if (!pc.wait_for_text("Press <enter> to continue...")) return fail("no refusal");
    pc.type("\r");
    if (!pc.wait_for_screen([](const auto& s) {
          return at_prompt(s, "") && fd::text_of(s).find("Jeez") == std::string::npos;
        })) {
      return fail("no title after the refusal");
    }
    pc.type("42\r");
    if (!pc.wait_for_text("Press any key to go CRACK some glass!")) return fail("no key gate");
    pc.type(" ");
    if (!pc.wait_for_screen(at_freecom)) return fail("FreeCom's prompt did not come back");
    std::optional<TickEdge> after = next_tick_edge(pc);
    if (!after) return fail("the BIOS clock stands still");
    double seconds = std::chrono::duration<double>(after->at - before->at).count();
    double counted = static_cast<double>(after->ticks - before->ticks);
    if (!timing_title) {
      m.ticks_lost.push_back(seconds * kTicksPerSecond - counted);
      m.run_seconds.push_back(seconds);
    }
  }
  // The same time without VBALLS: FreeCom's VER, again and again, at the
  // same looks at the screen.
  pc.set_poll_interval(std::chrono::milliseconds(kLookInterval));
  for (double seconds : m.run_seconds) {
    std::optional<TickEdge> before = next_tick_edge(pc);
    if (!before) return fail("the BIOS clock stands still");
    while (std::chrono::duration<double>(Clock::now() - before->at).count() < seconds) {
      pc.type("ver\r");
      if (!pc.wait_for_text("FreeCom version")) return fail("no VER");
      pc.type("cls\r");
      if (!pc.wait_for_screen([](const auto& s) { return s.cursor_row() <= 2 && at_freecom(s); })) {
        return fail("no CLS");
      }
    }
    std::optional<TickEdge> after = next_tick_edge(pc);
    if (!after) return fail("the BIOS clock stands still");
    double elapsed = std::chrono::duration<double>(after->at - before->at).count();
    m.baseline_lost.push_back(elapsed * kTicksPerSecond -
                              static_cast<double>(after->ticks - before->ticks));
  }
  if (!pc.quit()) return fail("QEMU did not end");
  m.blocks = boot.files("GAME")["MEMBLKS.TXT"];
  return m;
}

// The paragraphs of the blocks VBALLS holds: those owned by the PSP of the
// block named VBALLS, and of that block alone.
struct Held {
  unsigned all = 0;
  unsigned own = 0;
  unsigned environment = 0;
  int blocks = 0;
};

std::optional<Held> held_by_vballs(const std::string& listing) {
  struct Block {
    unsigned segment, owner, paragraphs;
    std::string name;
  };
  std::vector<Block> blocks;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Block b{};
    char name[16] = {};
    if (std::sscanf(line.c_str(), "%x %x %x %15s", &b.segment, &b.owner, &b.paragraphs, name) >=
        3) {
      b.name = name;
      blocks.push_back(b);
    }
  }
  unsigned psp = 0;
  for (const Block& b : blocks) {
    if (b.name == "VBALLS") psp = b.owner;
  }
  if (psp == 0) return std::nullopt;
  Held held;
  for (const Block& b : blocks) {
    if (b.owner != psp) continue;
    held.all += b.paragraphs;
    ++held.blocks;
    if (b.segment + 1 == psp) {
      held.own += b.paragraphs;
    } else {
      held.environment += b.paragraphs;
    }
  }
  return held;
}

std::string range_note(const std::vector<double>& values, const char* unit) {
  bench::Spread s = bench::spread_of(values);
  return "median of " + bench::counted(s.count, "run") + ", " + bench::number_text(s.least) +
         " to " + bench::number_text(s.most) + " " + unit;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  std::string markdown;
  std::filesystem::path com = vballs::dos_test::vballs_com();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--com") == 0 && i + 1 < argc) {
      com = argv[++i];
    } else if (std::strcmp(argv[i], "--markdown") == 0 && i + 1 < argc) {
      markdown = argv[++i];
    } else {
      std::fprintf(
          stderr,
          "usage: vballs_freedos_figures [--runs N] [--com VBALLS.COM] [--markdown FILE]\n");
      return 2;
    }
  }
  const std::string machine = bench::machine_description();
  std::printf("vballs figures on FreeDOS in QEMU, on %s\n", machine.c_str());
  bench::FigureGroup group{"VBALLS.COM on FreeDOS in QEMU (TCG), " + std::to_string(runs) +
                           " whole roads in one boot"};
  const char* lost = "BIOS clock ticks lost per run (a refusal, the show, the road)";
  const char* memory = "memory VBALLS holds while a command runs";
  const char* title = "Enter after VBALLS to the title and prompt drawn";
  const std::string tick_limit_note = "one tick over ten runs";
  const std::string title_limit_note =
      "the opening beeps' 98 timer periods, which come first, + 400 ms for FreeCom to find and "
      "load the program from the floppy under TCG";
  const double title_limit = 98 * bench::kTimerPeriodMs + 400;

  std::string why = fd::why_freedos_cannot_run();
  if (why.empty() &&
      !std::filesystem::is_regular_file(vballs::dos_test::test_program("MEMBLKS.COM"))) {
    why = "MEMBLKS.COM has not been built";
  }
  if (!why.empty()) {
    for (const char* what : {lost, memory, title}) {
      group.figures.push_back(bench::unmeasured(what, "", 0, why));
    }
  } else {
    Measured m = measure(com, runs);
    if (!m.failure.empty()) {
      for (const char* what : {lost, memory, title}) {
        group.figures.push_back(bench::unmeasured(what, "", 0, m.failure, bench::Outcome::failed));
      }
    } else {
      double total = 0;
      for (double t : m.ticks_lost) total += t;
      group.figures.push_back(bench::measured(
          lost, bench::spread_of(m.ticks_lost).median, "ticks", 0.1,
          range_note(m.ticks_lost, "ticks") + ", " + bench::number_text(total) + " in all",
          tick_limit_note));
      group.figures.push_back(bench::measured("BIOS clock ticks lost over the runs",
                                              std::abs(total), "ticks", 1,
                                              "the sum's size, lost or gained", "one tick"));
      double baseline = 0;
      for (double t : m.baseline_lost) baseline += t;
      group.figures.push_back(
          bench::measured("BIOS clock ticks lost in as long at FreeCom's prompt, without VBALLS",
                          std::abs(baseline), "ticks", 1,
                          range_note(m.baseline_lost, "ticks") + " a run's time; the sum's size",
                          "one tick: QEMU's own clock keeping"));
      if (std::optional<Held> held = held_by_vballs(m.blocks)) {
        group.figures.push_back(bench::measured(
            memory, held->all * 16.0, "B", (held->own + held->environment) * 16.0,
            std::to_string(held->blocks) + " blocks: its own " + std::to_string(held->own * 16) +
                " B and its environment " + std::to_string(held->environment * 16) + " B",
            "its own block and its environment: nothing else kept"));
      } else {
        group.figures.push_back(bench::unmeasured(memory, "B", 0,
                                                  "no VBALLS block in MEMBLKS.TXT:\n" + m.blocks,
                                                  bench::Outcome::failed));
      }
      group.figures.push_back(bench::measured(title, bench::spread_of(m.title_ms).median, "ms",
                                              title_limit, range_note(m.title_ms, "ms"),
                                              title_limit_note));
    }
  }
  bench::print_plain(stdout, group);
  std::printf("\nThe table of docs/figures.md:\n\n");
  bench::print_markdown(stdout, {group}, machine);
  if (!markdown.empty() && !bench::write_markdown(markdown, {group}, machine)) {
    std::fprintf(stderr, "vballs_freedos_figures: cannot write %s\n", markdown.c_str());
    return 2;
  }
  bench::Tally tally = bench::tally_of({group});
  return tally.over == 0 && tally.failed == 0 ? 0 : 1;
}
