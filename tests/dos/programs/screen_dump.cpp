// DUMP.COM [50] [NOFPU] [CRITaaf] [D:\FILE]: runs VBALLS.COM with the handles
// it was given (so that "DUMP.COM < KEYS.TXT > OUT.TXT" redirects
// VBALLS.COM's) and, when it returns, writes SCREEN.DAT (or the file named
// with its drive): the 4000 bytes of the text page (at B000h in the
// monochrome mode 7, else at B800h), the BIOS data of the display,
// VBALLS.COM's exit code, and whether the machine came back as it was (see
// screen_dump.h).
//
// 50: the screen has 50 rows of the 8x8 font when VBALLS.COM starts.
// NOFPU: CR0's EM bit is set while VBALLS.COM runs, as on a 386 without a
// coprocessor: every x87 instruction raises exception 7.
// CRITaaf: VBALLS.COM's file opens (int 21h AH=3Dh) meet a critical error
// as DOS raises it: its int 24h handler is called with AH = aa (hex: the
// answers allowed, bits 3-5) and DI = 2 (drive not ready), and the answer is
// acted on as DOS does: an answer that is not allowed becomes Fail, and a
// Fail that is not allowed becomes Abort; Fail fails the open with error 83,
// Ignore and the end of the failures let it go on, Retry raises the error
// again, Abort ends VBALLS.COM through AH=4Ch. f (hex) is how many attempts
// fail; F: all.

#include "tests/dos/programs/screen_dump.h"

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_calls.h"
#include "platform/dos/interrupt_call.h"
#include "platform/dos/machine.h"

namespace {

using namespace vballs::dos;

constexpr char kProgram[] = "VBALLS.COM";
constexpr char kDumpFile[] = "SCREEN.DAT";
constexpr std::uint8_t kEmptyTail[] = {0, 13};
constexpr std::uint8_t kWatchedVectors[] = {0x08, 0x09, 0x15, 0x1B};

// The largest count of PIT channel 0 in a few thousand looks and over at
// least one whole BIOS tick, from one move of the tick count to the next:
// near 65536 at the normal rate, at most 2048 at the tone player's. The
// few thousand looks are enough on DOSBox; where port reads are quick (QEMU
// with -icount) they see only a third of a millisecond of the count, so
// the looks go on over a whole tick, through which the timer runs its
// whole count. A tick count that stands still ends them after a few
// million.
std::uint16_t largest_timer_count() {
  constexpr std::uint32_t kFewLooks = 4000;
  constexpr std::uint32_t kEnoughLooks = 1u << 22;
  auto ticks = [] { return peek<std::uint16_t>(0x40, 0x6C); };
  std::uint16_t largest = 0;
  std::uint16_t last = ticks();
  int moves = 0;
  for (std::uint32_t looks = 0; looks < kEnoughLooks; ++looks) {
    std::uint16_t count;
    {
      InterruptsOff off;
      out_port(0x43, 0x00);  // latch channel 0
      count = in_port(0x40);
      count = static_cast<std::uint16_t>(count | in_port(0x40) << 8);
    }
    if (count > largest) largest = count;
    const std::uint16_t now = ticks();
    if (now != last) ++moves;
    last = now;
    if (looks >= kFewLooks && moves >= 2) break;
  }
  return largest;
}

// Where the command tail at PSP:80h holds `word`: the offset after it.
std::uint16_t after_switch(std::string_view word) {
  std::uint16_t psp = program_segment();
  std::uint16_t end = static_cast<std::uint16_t>(0x81 + peek<std::uint8_t>(psp, 0x80));
  for (std::uint16_t at = 0x81; at + word.size() <= end; ++at) {
    bool same = true;
    for (std::size_t i = 0; i < word.size(); ++i) {
      same = same && peek<char>(psp, static_cast<std::uint16_t>(at + i)) == word[i];
    }
    if (same) return static_cast<std::uint16_t>(at + word.size());
  }
  return 0;
}

std::uint8_t hex_digit(char c) {
  return static_cast<std::uint8_t>(c >= 'A' ? c - 'A' + 10 : c - '0');
}

// The CR0 bits an x87 program looks at: EM (emulate, no coprocessor).
constexpr std::uint32_t kEmulateX87 = 0x04;

void change_cr0(std::uint32_t set, std::uint32_t clear) {
  asm volatile(
      "movl %%cr0, %%eax\n\t"
      "orl %0, %%eax\n\t"
      "andl %1, %%eax\n\t"
      "movl %%eax, %%cr0"
      :
      : "r"(set), "r"(~clear)
      : "eax", "memory");
}

// The file named in the command tail (a word with a drive, "A:\RUN1.DAT"),
// ending in a NUL; SCREEN.DAT when there is none.
const char* dump_file() {
  static char name[64];
  std::uint16_t psp = program_segment();
  std::uint16_t end = static_cast<std::uint16_t>(0x81 + peek<std::uint8_t>(psp, 0x80));
  for (std::uint16_t at = 0x81; at + 1 < end; ++at) {
    if (peek<char>(psp, static_cast<std::uint16_t>(at + 1)) != ':') continue;
    std::size_t length = 0;
    while (at < end && length + 1 < sizeof name) {
      char c = peek<char>(psp, at++);
      if (c == ' ' || c == '\r') break;
      name[length++] = c;
    }
    name[length] = '\0';
    return name;
  }
  return kDumpFile;
}

}  // namespace

// The critical error of the CRIT switch: int 21h in front of DOS's.
extern "C" {
[[gnu::used]] FarPointer dump_old_dos;
[[gnu::used]] std::uint8_t dump_critical_allowed;
[[gnu::used]] std::uint8_t dump_critical_left;  // FFh: every attempt fails
[[gnu::used]] std::uint8_t dump_critical_calls;
[[gnu::used]] std::uint8_t dump_critical_answer = 0xFF;
[[gnu::used]] std::uint16_t dump_critical_ax;
void dump_dos_entry();
}

asm(R"(
  .section .text.dump_dos_entry, "ax", @progbits
  .globl dump_dos_entry
dump_dos_entry:
  cmpb $0x3D, %ah
  jne 9f
  movw %ax, %cs:dump_critical_ax
1:
  cmpb $0, %cs:dump_critical_left
  je 8f
  cmpb $0xFF, %cs:dump_critical_left
  je 2f
  decb %cs:dump_critical_left
2:
  pushw %bx
  pushw %cx
  pushw %dx
  pushw %si
  pushw %di
  pushw %bp
  pushw %ds
  pushw %es
  movb %cs:dump_critical_allowed, %ah
  movb $0, %al
  movw $2, %di
  int $0x24
  incb %cs:dump_critical_calls
  movb %al, %cs:dump_critical_answer
  popw %es
  popw %ds
  popw %bp
  popw %di
  popw %si
  popw %dx
  popw %cx
  popw %bx
  # What DOS makes of an answer it does not allow (Ignore 20h, Retry 10h,
  # Fail 08h): Ignore and Retry become Fail, Fail becomes Abort.
5:
  cmpb $2, %al
  je 7f
  movb $0x20, %ah
  cmpb $0, %al
  je 6f
  movb $0x10, %ah
  cmpb $1, %al
  je 6f
  movb $0x08, %ah
6:
  testb %cs:dump_critical_allowed, %ah
  jnz 7f
  cmpb $3, %al
  movb $2, %al
  je 5b
  movb $3, %al
  jmp 5b
7:
  cmpb $1, %al
  je 1b
  cmpb $3, %al
  je 3f
  cmpb $2, %al
  je 4f
8:
  movw %cs:dump_critical_ax, %ax
9:
  ljmpw *%cs:dump_old_dos
3:
  # Fail: error 83 with the carry set in the flags that iret takes back.
  pushw %bp
  movw %sp, %bp
  orw $1, 6(%bp)
  popw %bp
  movw $83, %ax
  iret
4:
  movw $0x4C00, %ax
  jmp 9b
)");

int main(int, char**) {
  if (after_switch("50") != 0) {
    Registers r;
    r.ax = 0x1112;  // the 8x8 font into the text mode: 50 rows on a VGA
    interrupt<0x10>(r);
  }
  bool no_x87 = after_switch("NOFPU") != 0;
  bool critical = false;
  if (std::uint16_t at = after_switch("CRIT"); at != 0) {
    std::uint16_t psp = program_segment();
    dump_critical_allowed = static_cast<std::uint8_t>(hex_digit(peek<char>(psp, at)) << 4 |
                                                      hex_digit(peek<char>(psp, at + 1)));
    std::uint8_t attempts = hex_digit(peek<char>(psp, at + 2));
    dump_critical_left = attempts == 0xF ? 0xFF : attempts;
    critical = true;
  }
  FarPointer vectors[sizeof kWatchedVectors];
  for (std::size_t i = 0; i < sizeof kWatchedVectors; ++i) {
    vectors[i] = read_vector(kWatchedVectors[i]);
  }
  bool break_checking_found = break_checking();
  set_break_checking(true);

  if (critical) {
    dump_old_dos = read_vector(0x21);
    write_vector(0x21, FarPointer{offset_of(reinterpret_cast<const void*>(dump_dos_entry)),
                                  program_segment()});
  }
  if (no_x87) change_cr0(kEmulateX87, 0);
  Result ran = execute(kProgram, kEmptyTail);
  if (no_x87) change_cr0(0, kEmulateX87);
  if (critical) write_vector(0x21, dump_old_dos);

  bool vectors_kept = true;
  for (std::size_t i = 0; i < sizeof kWatchedVectors; ++i) {
    vectors_kept = vectors_kept && read_vector(kWatchedVectors[i]) == vectors[i];
  }
  bool break_checking_after = break_checking();
  set_break_checking(break_checking_found);

  static std::uint8_t dump[vballs::dos_test::kDumpBytes];
  std::uint16_t page = peek<std::uint16_t>(kBiosData, 0x4E);
  std::uint16_t text = (peek<std::uint8_t>(kBiosData, 0x49) & 0x7F) == 7 ? 0xB000 : 0xB800;
  for (std::uint16_t i = 0; i < vballs::dos_test::kScreenBytes; ++i) {
    dump[i] = peek<std::uint8_t>(text, static_cast<std::uint16_t>(page + i));
  }
  std::uint8_t* bios = dump + vballs::dos_test::kScreenBytes;
  bios[vballs::dos_test::kMode] = peek<std::uint8_t>(kBiosData, 0x49);
  bios[vballs::dos_test::kColumns] = peek<std::uint8_t>(kBiosData, 0x4A);
  bios[vballs::dos_test::kRowsLessOne] = peek<std::uint8_t>(kBiosData, 0x84);
  std::uint8_t active = peek<std::uint8_t>(kBiosData, 0x62);
  std::uint16_t cursor = static_cast<std::uint16_t>(0x50 + 2 * active);
  bios[vballs::dos_test::kCursorColumn] = peek<std::uint8_t>(kBiosData, cursor);
  bios[vballs::dos_test::kCursorRow] = peek<std::uint8_t>(kBiosData, cursor + 1);
  bios[vballs::dos_test::kCursorEnd] = peek<std::uint8_t>(kBiosData, 0x60);
  bios[vballs::dos_test::kCursorStart] = peek<std::uint8_t>(kBiosData, 0x61);
  bios[vballs::dos_test::kModeControl] = peek<std::uint8_t>(kBiosData, 0x65);
  bios[vballs::dos_test::kRan] = ran.ok() ? 1 : 0;
  bios[vballs::dos_test::kExitCode] = ran.ok() ? child_exit_code() : 0;
  bios[vballs::dos_test::kBreakChecking] = break_checking_after ? 1 : 0;
  bios[vballs::dos_test::kVectorsKept] = vectors_kept ? 1 : 0;
  bios[vballs::dos_test::kTimerNormal] = largest_timer_count() > 4096 ? 1 : 0;
  bios[vballs::dos_test::kCriticalCalls] = dump_critical_calls;
  bios[vballs::dos_test::kCriticalAnswer] = dump_critical_answer;

  Result file = create_file(dump_file());
  if (!file.ok()) return 1;
  write_handle(file.value, dump);
  close_handle(file.value);
  return 0;
}
