/*
 * Splits a control sequence in one pass over its parameter bytes and can write the result back in
 * a simpler form. The parser counts parameters beyond kMaxParams but doesn't store them, so a
 * caller must check count before having the sequence rebuilt.
 */
#include "platform/posix/terminal/csi_sequence.h"

namespace vballs::posix {

std::optional<CsiSequence> parse_csi(std::string_view sequence) {
  constexpr int kMaxDigits = 7;
  if (sequence.size() < 3 || sequence[0] != '\x1b' || sequence[1] != '[') return std::nullopt;
  CsiSequence csi;
  csi.final_byte = sequence.back();
  std::string_view body = sequence.substr(2, sequence.size() - 3);
  if (!body.empty() && (body[0] == '<' || body[0] == '=' || body[0] == '>' || body[0] == '?')) {
    csi.marker = body[0];
    body.remove_prefix(1);
  }
  int field = 0;      // the parameter being read
  int sub_field = 0;  // 0: the parameter itself; 1 and on: its sub-parameters
  int digits = 0;
  int value = CsiSequence::kAbsent;
  // Stores by position: in "97;5:1" 97 and 5 go to params and 1 to event_type; other
  // sub-parameters are dropped.
  auto end_field = [&]() {
    if (sub_field == 0 && field < CsiSequence::kMaxParams) {
      csi.params[field] = value;
    } else if (sub_field == 1 && field == 1) {
      csi.event_type = value;
    }
  };
  for (const char c : body) {
    if (c >= '0' && c <= '9') {
      // Leading zeros count too; seven digits keep value at most 9999999, so it can't overflow a
      // 32-bit int.
      if (++digits > kMaxDigits) return std::nullopt;
      value = (value == CsiSequence::kAbsent ? 0 : value * 10) + (c - '0');
    } else if (c == ';' || c == ':') {
      end_field();
      if (c == ';') {
        ++field;
        sub_field = 0;
      } else {
        ++sub_field;
      }
      digits = 0;
      value = CsiSequence::kAbsent;
    } else if (c >= 0x20 && c <= 0x2F) {
      csi.intermediates = true;
    }
  }
  // No separator follows the last field, so it is stored here; "1;" counts two, the second absent.
  if (!body.empty()) {
    end_field();
    csi.count = field + 1;
  }
  return csi;
}

std::string plain_csi(const CsiSequence& csi) {
  std::string out = "\x1b[";
  for (int i = 0; i < csi.count; ++i) {
    if (i > 0) out += ';';
    // An absent parameter still gets its semicolon, so later ones keep their positions.
    if (csi.params[i] != CsiSequence::kAbsent) out += std::to_string(csi.params[i]);
  }
  out += csi.final_byte;
  return out;
}

}  // namespace vballs::posix
