#include "platform/dos/environment.h"

#include <cstdint>

#include "platform/dos/dos_calls.h"
#include "platform/dos/machine.h"

namespace vballs::dos {
namespace {

// DOS keeps environments under 32 KiB; a block without its end stops here.
constexpr std::uint16_t kLargestEnvironment = 0x8000;

}  // namespace

std::optional<std::string_view> environment_entry(std::size_t index, std::span<char> into) {
  std::uint16_t segment = environment_segment();
  if (segment == 0) return std::nullopt;
  std::uint16_t at = 0;
  for (std::size_t entry = 0;; ++entry) {
    if (at >= kLargestEnvironment || peek<std::uint8_t>(segment, at) == 0) return std::nullopt;
    if (entry == index) {
      std::size_t length = 0;
      for (;;) {
        char c = static_cast<char>(peek<std::uint8_t>(segment, at));
        if (c == '\0' || at >= kLargestEnvironment) break;
        if (length < into.size()) into[length++] = c;
        ++at;
      }
      return std::string_view(into.data(), length);
    }
    while (at < kLargestEnvironment && peek<std::uint8_t>(segment, at) != 0) ++at;
    ++at;  // past the NUL
  }
}

}  // namespace vballs::dos
