/* The memory of a .COM program: one 64 KiB segment that CS, DS, ES and SS
   share, the image loaded at offset 100h right after the PSP, then the BSS
   that the start-up zeroes, then the stack. Linked to ELF so that
   --gc-sections works, then copied out as a flat binary.

   --defsym __com_image_limit=N caps the size of the file. */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* VBALLS.COM reaches about 2 KiB deep (measured in DOSBox); the rest is for
   other programs' interrupt handlers, and the lowest 512 bytes for the
   critical-error handler (interrupt_entries.cpp). */
__com_stack_bytes = DEFINED(__com_stack_bytes) ? __com_stack_bytes : 0x1200;
__com_image_limit = DEFINED(__com_image_limit) ? __com_image_limit : 0xFF00;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  . = ALIGN(16);
  __stack_bottom = .;
  . += __com_stack_bytes;
  __stack_top = .;
  __com_paragraphs = (__stack_top + 15) >> 4;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}

ASSERT(__image_end - 0x100 <= __com_image_limit, "the .COM image is larger than its limit")
ASSERT(__stack_top <= 0xFFF0, "image, BSS and stack do not fit in the 64 KiB segment")
