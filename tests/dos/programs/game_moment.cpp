// MOMENT.COM: copied into a test's game directory as VORTANO.EXE, in place
// of the demo game, which the test renames DEMO.EXE. It saves what the game
// finds when the launcher runs it: USER.TXT byte for byte as MOMENT.TXT, and
// the directory as MOMENT.LST, one "NAME.EXT ATTRIBUTES SIZE" line a file
// (attributes in hexadecimal, 01 read-only); then it runs DEMO.EXE with its
// own command tail and ends with its exit code.

#include <cstdint>
#include <span>

#include "platform/dos/dos_calls.h"
#include "platform/dos/interrupt_call.h"
#include "platform/dos/machine.h"

namespace {

using namespace vballs::dos;

// The disk transfer area that find first/next fill.
struct [[gnu::packed]] FoundFile {
  std::uint8_t reserved[21];
  std::uint8_t attributes;
  std::uint16_t time;
  std::uint16_t date;
  std::uint32_t size;
  char name[13];
};
static_assert(sizeof(FoundFile) == 43);

FoundFile found;

void write_text(std::uint16_t handle, std::string_view text) {
  write_handle(handle, std::span<const std::uint8_t>(
                           reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void write_number(std::uint16_t handle, std::uint32_t value, unsigned base) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0);
  if (base == 16 && count < 2) digits[count++] = '0';
  char text[12];
  for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  write_text(handle, std::string_view(text, static_cast<std::size_t>(count)));
}

void save_settings() {
  Result from = open_handle("USER.TXT", OpenMode::read_only);
  if (!from.ok()) return;
  Result to = create_file("MOMENT.TXT");
  if (to.ok()) {
    static std::uint8_t buffer[4096];
    for (;;) {
      Result read = read_handle(from.value, buffer);
      if (!read.ok() || read.value == 0) break;
      write_handle(to.value, std::span<const std::uint8_t>(buffer, read.value));
    }
    close_handle(to.value);
  }
  close_handle(from.value);
}

void save_directory() {
  Result list = create_file("MOMENT.LST");
  if (!list.ok()) return;
  Registers dta;
  dta.ax = 0x1A00;
  dta.dx = offset_of(&found);
  dos(dta);
  Registers find;
  find.ax = 0x4E00;
  find.cx = 0x27;  // read-only, hidden, system and archived files too
  find.dx = offset_of("*.*");
  bool none = dos(find);
  while (!none) {
    std::size_t length = 0;
    while (length < sizeof found.name && found.name[length] != '\0') ++length;
    write_text(list.value, std::string_view(found.name, length));
    write_text(list.value, " ");
    write_number(list.value, found.attributes, 16);
    write_text(list.value, " ");
    write_number(list.value, found.size, 10);
    write_text(list.value, "\r\n");
    Registers next;
    next.ax = 0x4F00;
    none = dos(next);
  }
  close_handle(list.value);
}

}  // namespace

int main(int, char**) {
  save_settings();
  save_directory();
  // The tail DOS gave this program, at PSP:80h, goes on to the game.
  Result ran = execute("DEMO.EXE", reinterpret_cast<const std::uint8_t*>(0x80));
  return ran.ok() ? child_exit_code() : 1;
}
