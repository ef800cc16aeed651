#include "host/commands.h"

#include "host/console.h"
#include "host/run.h"
#include "host/tone_player.h"

namespace vballs::host {

namespace {

constexpr std::string_view kComspec = "COMSPEC=";

}  // namespace

Commands::Commands(platform::Platform& platform, Run& run, Console& console, TonePlayer& tones)
    : platform_(platform), run_(run), console_(console), tones_(tones) {}

std::string_view Commands::interpreter() {
  // The first entry that begins with exactly "COMSPEC=": the name is upper
  // case, as DOS keeps it; "comspec=" is another variable.
  for (std::size_t i = 0;; ++i) {
    std::optional<std::string_view> entry = platform_.environment(i);
    if (!entry) break;
    if (entry->size() < kComspec.size()) continue;
    if (std::string_view(entry->data(), kComspec.size()) != kComspec) continue;
    return std::string_view(entry->data() + kComspec.size(), entry->size() - kComspec.size());
  }
  return platform_.default_interpreter();
}

void Commands::guard(std::string_view undo) {
  undo_ = undo;
  guarded_ = true;
  platform_.hold_outside_end(platform::OutsideEnd::held);
}

void Commands::finish_outside_end() {
  guarded_ = false;
  tones_.release();
  // What it reports, and whether it could start at all, no longer matters:
  // the run ends either way.
  platform_.run_interpreter(interpreter(), undo_, console_.cursor());
  platform_.end_from_outside();
  __builtin_unreachable();  // calls through a vtable lose [[noreturn]]
}

void Commands::run(std::string_view command_line, OnOutsideEnd on_end) {
  if (command_line.size() > kCommandLineMax) run_.raise(RunError::illegal_function_call);
  // An end that came between two commands of the stretch: this one does not
  // run.
  if (guarded_ && platform_.outside_end_noted()) finish_outside_end();
  std::string_view program = interpreter();

  // The command has the machine to itself: no sound, the speaker given back.
  tones_.release();
  if (guarded_ && on_end == OnOutsideEnd::ends)
    platform_.hold_outside_end(platform::OutsideEnd::passed_on);
  platform::CommandRun ran = platform_.run_interpreter(program, command_line, console_.cursor());
  if (guarded_) {
    if (command_line == undo_) {
      // Put back: an end noted meanwhile ends the run now.
      guarded_ = false;
      platform_.hold_outside_end(platform::OutsideEnd::at_once);
    } else {
      platform_.hold_outside_end(platform::OutsideEnd::held);
      if (platform_.outside_end_noted()) finish_outside_end();
    }
  }
  if (ran.error != RunError::none) run_.raise(ran.error);

  // Whatever the command wrote stays; the launcher's next output follows it,
  // an error report about the speaker below included.
  if (ran.cursor) {
    console_.set_cursor(*ran.cursor);
    if (ran.cursor->row > kWindowBottom) console_.new_line();
  } else {
    // The terminal did not say where the command left the cursor: go on at
    // the start of the next row rather than over what it wrote.
    console_.new_line();
  }
  tones_.reserve();
}

}  // namespace vballs::host
