#include "platform/dos/command_tail.h"

namespace vballs::dos {
namespace {

constexpr std::string_view kSwitch = " /C ";
constexpr std::uint8_t kCr = 13;

}  // namespace

std::optional<CommandTail> command_tail(std::string_view command_line) {
  std::size_t count = kSwitch.size() + command_line.size();
  // The count byte and the CR around the characters.
  if (count + 2 > kTailBytes) return std::nullopt;
  CommandTail tail{};
  tail[0] = static_cast<std::uint8_t>(count);
  std::size_t at = 1;
  for (char c : kSwitch) tail[at++] = static_cast<std::uint8_t>(c);
  for (char c : command_line) {
    if (c == '\r') return std::nullopt;
    tail[at++] = static_cast<std::uint8_t>(c);
  }
  tail[at] = kCr;
  return tail;
}

std::optional<ProgramName> program_name(std::string_view interpreter) {
  if (interpreter.empty() || interpreter.size() + 1 > kProgramNameBytes) return std::nullopt;
  ProgramName name{};
  for (std::size_t i = 0; i < interpreter.size(); ++i) {
    if (interpreter[i] == '\0') return std::nullopt;
    name[i] = interpreter[i];
  }
  return name;
}

}  // namespace vballs::dos
