#include "platform/dos/dos_calls.h"

#include "platform/dos/interrupt_call.h"
#include "platform/dos/machine.h"

// Where EXEC keeps the stack: DOS 2 returns from it with every register
// destroyed, SS:SP included, so they are found again through CS.
extern "C" {
[[gnu::used]] std::uint16_t vballs_exec_ss;
[[gnu::used]] std::uint32_t vballs_exec_esp;
}

namespace vballs::dos {
namespace {

Result result_of(const Registers& r, bool carry) {
  if (carry) return Result{0, r.ax == 0 ? std::uint16_t{1} : r.ax};
  return Result{r.ax, 0};
}

Result simple_call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                   std::uint16_t dx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  bool carry = dos(r);
  return result_of(r, carry);
}

// The EXEC parameter block: the environment (0: a copy of ours), the
// command tail and the two FCBs that DOS copies into the child's PSP.
struct [[gnu::packed]] ExecParameters {
  std::uint16_t environment = 0;
  FarPointer tail;
  FarPointer first_fcb;
  FarPointer second_fcb;
};
static_assert(sizeof(ExecParameters) == 14);

// An unopened FCB with no name: drive 0 (the current one), blanks.
struct BlankFcb {
  std::uint8_t drive = 0;
  char name[11] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::uint8_t rest[4] = {};
};
static_assert(sizeof(BlankFcb) == 16);

}  // namespace

Version dos_version() {
  static Version version;
  static bool asked = false;
  if (!asked) {
    Registers r;
    r.ax = 0x3000;
    dos(r);
    version = Version{r.al(), r.ah()};
    asked = true;
  }
  return version;
}

void end_program(std::uint8_t exit_code) {
  if (dos_version().major >= 2) {
    Registers r;
    r.ax = pair(0x4C, exit_code);
    dos(r);
  }
  // DOS 1: the PSP's own way out; CS is the PSP here.
  asm volatile("int $0x20");
  __builtin_unreachable();
}

Result resize_program_block(std::uint16_t paragraphs) { return simple_call(0x4A00, paragraphs); }

Result allocate_memory(std::uint16_t paragraphs) { return simple_call(0x4800, paragraphs); }

Result free_memory(std::uint16_t segment) {
  std::uint16_t ax = 0x4900;
  bool carry;
  asm volatile("pushw %%es; movw %[segment], %%es; int $0x21; popw %%es"
               : "+a"(ax), "=@ccc"(carry)
               : [segment] "r"(segment)
               : "memory", "cc");
  return carry ? Result{0, ax} : Result{};
}

std::uint16_t environment_segment() { return peek<std::uint16_t>(program_segment(), 0x2C); }

Result open_handle(const char* name, OpenMode mode) {
  return simple_call(pair(0x3D, static_cast<std::uint8_t>(mode)), 0, 0, offset_of(name));
}

Result create_file(const char* name) { return simple_call(0x3C00, 0, 0, offset_of(name)); }

Result read_handle(std::uint16_t handle, std::span<std::uint8_t> into) {
  if (into.empty()) return Result{};
  return simple_call(0x3F00, handle, static_cast<std::uint16_t>(into.size()),
                     offset_of(into.data()));
}

Result write_handle(std::uint16_t handle, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Result{};
  return simple_call(0x4000, handle, static_cast<std::uint16_t>(bytes.size()),
                     offset_of(bytes.data()));
}

Position seek_handle(std::uint16_t handle, std::uint32_t offset, bool from_end) {
  Registers r;
  r.ax = from_end ? 0x4202 : 0x4200;
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(offset >> 16);
  r.dx = static_cast<std::uint16_t>(offset);
  bool carry = dos(r);
  if (carry) return Position{0, r.ax == 0 ? std::uint16_t{1} : r.ax};
  return Position{static_cast<std::uint32_t>(r.dx) << 16 | r.ax, 0};
}

Result close_handle(std::uint16_t handle) { return simple_call(0x3E00, handle); }

Result find_first_entry(const char* pattern, std::uint16_t attributes) {
  // Find-first writes 43 bytes of its answer to the disk transfer area,
  // which DOS keeps for a find-next that is never asked for. The program
  // has no other use for the area, so it stays here.
  static std::uint8_t answer[64];
  simple_call(0x1A00, 0, 0, offset_of(answer));
  return simple_call(0x4E00, 0, attributes, offset_of(pattern));
}

Result device_information(std::uint16_t handle) {
  Registers r;
  r.ax = 0x4400;
  r.bx = handle;
  bool carry = dos(r);
  if (carry) return result_of(r, carry);
  return Result{r.dx, 0};
}

void write_dos_string(std::string_view text) {
  while (!text.empty()) {
    std::size_t chunk = text.size() > 0x4000 ? 0x4000 : text.size();
    Result written = write_handle(
        kStandardOutput,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), chunk));
    if (!written.ok() || written.value == 0) return;
    text.remove_prefix(written.value);
  }
}

std::uint16_t extended_error() {
  // AH=59h destroys CL, DX, SI, DI, BP, DS and ES.
  std::uint16_t ax = 0x5900;
  std::uint16_t bx = 0;
  asm volatile(
      "pushl %%ebp; pushw %%ds; pushw %%es\n\t"
      "int $0x21\n\t"
      "popw %%es; popw %%ds; popl %%ebp"
      : "+a"(ax), "+b"(bx)
      :
      : "ecx", "edx", "esi", "edi", "memory", "cc");
  return ax;
}

bool break_checking() {
  Registers r;
  r.ax = 0x3300;
  dos(r);
  return (r.dx & 0xFF) != 0;
}

void set_break_checking(bool on) {
  Registers r;
  r.ax = 0x3301;
  r.dx = on ? 1 : 0;
  dos(r);
}

Result execute(const char* program, const std::uint8_t* tail) {
  static BlankFcb first_fcb;
  static BlankFcb second_fcb;
  static ExecParameters parameters;
  std::uint16_t segment = program_segment();
  parameters.environment = 0;
  parameters.tail = FarPointer{offset_of(tail), segment};
  parameters.first_fcb = FarPointer{offset_of(&first_fcb), segment};
  parameters.second_fcb = FarPointer{offset_of(&second_fcb), segment};

  std::uint16_t ax = 0x4B00;
  std::uint16_t bx = offset_of(&parameters);
  std::uint16_t dx = offset_of(program);
  bool carry;
  asm volatile(
      "pushl %%ebp; pushw %%ds; pushw %%es; pushw %%fs; pushw %%gs\n\t"
      "movw %%ss, %%cs:vballs_exec_ss\n\t"
      "movl %%esp, %%cs:vballs_exec_esp\n\t"
      "int $0x21\n\t"
      "cli\n\t"
      "movw %%cs:vballs_exec_ss, %%ss\n\t"
      "movl %%cs:vballs_exec_esp, %%esp\n\t"
      "sti\n\t"
      "cld\n\t"
      "popw %%gs; popw %%fs; popw %%es; popw %%ds; popl %%ebp"
      : "+a"(ax), "+b"(bx), "+d"(dx), "=@ccc"(carry)
      :
      : "ecx", "esi", "edi", "memory", "cc");
  if (carry) return Result{0, ax == 0 ? std::uint16_t{1} : ax};
  return Result{};
}

std::uint8_t child_exit_code() {
  Registers r;
  r.ax = 0x4D00;
  dos(r);
  return r.al();
}

}  // namespace vballs::dos
