#include "platform/dos/keyboard_intercept.h"

namespace vballs::dos {

namespace {
// Feature byte 1 is the table's sixth byte: the length word counts it from
// the model byte on.
constexpr std::uint16_t kLengthWithFeature1 = 4;
constexpr std::uint8_t kCallsIntercept = 0x10;
}  // namespace

bool calls_keyboard_intercept(std::optional<SystemConfiguration> configuration) {
  return configuration && configuration->length >= kLengthWithFeature1 &&
         (configuration->feature1 & kCallsIntercept) != 0;
}

}  // namespace vballs::dos
