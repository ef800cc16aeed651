/*
 * Discards every byte pushed, so next yields no key and holding stays false.
 */
#include "platform/posix/key_decoder.h"

namespace vballs::posix {

// Stub, to be replaced by the decoder.
struct KeyDecoder::State {};
KeyDecoder::KeyDecoder(std::string_view, bool) : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, as deleting state_ needs.
KeyDecoder::~KeyDecoder() = default;
void KeyDecoder::expect_cursor_report(bool) {}
void KeyDecoder::push(std::span<const std::uint8_t>) {}
std::optional<KeyEvent> KeyDecoder::next(bool) { return std::nullopt; }
bool KeyDecoder::holding() const { return false; }

}  // namespace vballs::posix
