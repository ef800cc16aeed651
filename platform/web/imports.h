#pragma once

// What the page gives the module: each part of the machine is a module of
// the page's own JavaScript (web/native/), and each call here is one of its
// functions, imported by the module's name and the function's. Numbers that
// may pass 2^31 (ticks, periods) travel as doubles, which hold them exactly
// up to 2^53; texts as an address and a length in the module's memory.
//
// Two of them suspend the module until the page answers (clock.wait and
// interpreter.run): the build lists them for Asyncify (cmake/web_module.cmake).

#include <cstdint>

#define VBALLS_IMPORT(module, name) __attribute__((import_module(#module), import_name(#name)))

namespace vballs::web {

extern "C" {

// ---- display: the 80x25 text cells the page draws --------------------------
VBALLS_IMPORT(display, put_cell) void display_put_cell(int row, int column, int code, int attr);
VBALLS_IMPORT(display, scroll_up) void display_scroll_up(int top, int bottom, int attr);
VBALLS_IMPORT(display, clear) void display_clear(int attr);
VBALLS_IMPORT(display, move_cursor) void display_move_cursor(int row, int column);
VBALLS_IMPORT(display, cursor_shape) void display_cursor_shape(int shape);

// ---- printer: the standard printer device; 0 when it refuses ---------------
VBALLS_IMPORT(printer, print) int printer_print(int byte);

// ---- keyboard: the PC's keyboard buffer and its handler's notes ------------
// A key as code | scan << 8, or -1 when the buffer is empty.
VBALLS_IMPORT(keyboard, take_key) int keyboard_take_key();
VBALLS_IMPORT(keyboard, take_note) int keyboard_take_note();
VBALLS_IMPORT(keyboard, flush) void keyboard_flush();
VBALLS_IMPORT(keyboard, input_ended) int keyboard_input_ended();
VBALLS_IMPORT(keyboard, input_is_console) int keyboard_input_is_console();

// ---- clock: PIT ticks -------------------------------------------------------
VBALLS_IMPORT(clock, now) double clock_now();
// Suspends the module until the deadline (a double of 2^64 or more: none)
// or what `wake` names.
VBALLS_IMPORT(clock, wait) void clock_wait(double deadline_ticks, int wake);

// ---- speaker: the PIT timeline, rendered by the page's audio worklet -------
VBALLS_IMPORT(speaker, sound) void speaker_sound(double start_period, int divisor, int periods);
VBALLS_IMPORT(speaker, silence_from) void speaker_silence_from(double period);
VBALLS_IMPORT(speaker, release) void speaker_release();
VBALLS_IMPORT(speaker, acquire) int speaker_acquire();

// ---- files: the player's folder, held in the page --------------------------
// A handle, or minus a run-time error's number.
VBALLS_IMPORT(files, open) int files_open(const char* name, int length, int access);
// Bytes read (0 at the end), or minus an error's number.
VBALLS_IMPORT(files, read)
int files_read(int handle, double offset, std::uint8_t* into, int length);
// 0, or an error's number.
VBALLS_IMPORT(files, write)
int files_write(int handle, double offset, const std::uint8_t* bytes, int length);
// The size, or minus an error's number.
VBALLS_IMPORT(files, size) double files_size(int handle);
VBALLS_IMPORT(files, close) int files_close(int handle);
// 1 when the current directory holds an entry of that DOS name (a file or a
// folder), 0 when not, or minus an error's number.
VBALLS_IMPORT(files, find) int files_find(const char* name, int length);

// ---- interpreter: the command interpreter and the environment --------------
// Runs the command line and suspends the module until it has returned. The
// result: the error's number in bits 0-7, bit 8 set when the cursor is
// known, its row in bits 16-23 and its column in bits 24-31.
VBALLS_IMPORT(interpreter, run)
int interpreter_run(const char* interpreter, int interpreter_length, const char* line,
                    int line_length, int row, int column);
// Copies the entry into `into` (at most `capacity` bytes) and gives its
// length, or -1 past the last entry.
VBALLS_IMPORT(interpreter, environment)
int interpreter_environment(int index, char* into, int capacity);

// ---- process: standard output and the end ----------------------------------
VBALLS_IMPORT(process, output_is_console) int process_output_is_console();
VBALLS_IMPORT(process, write_output) void process_write_output(const char* text, int length);
// Never returns: the page ends the module's run.
[[noreturn]] VBALLS_IMPORT(process, exit) void process_exit(int code);

}  // extern "C"

}  // namespace vballs::web

#undef VBALLS_IMPORT
