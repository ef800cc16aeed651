#pragma once

// The keyboard while a command that reads no key runs (RENAME, ERASE,
// ATTRIB): what is typed is neither echoed nor held for a line end, and
// waits in the terminal's input, unseen, for whatever reads next (the
// launcher's key gate, the game, the player's shell), as keys wait in the
// PC's keyboard buffer while DOS renames a file. The rest of the terminal's
// mode stays as found, its interrupt key the command's, and nothing typed is
// flushed. A program that LOADHIGH runs gets the terminal as it was found.
//
// The interrupt and quit keys (Ctrl+C, Ctrl+\) are held while the command
// works and end it once it is done, as DOS sees a break only after the call
// that renames or erases: a file command is done whole or not started. The
// launcher goes on with its next command whatever this one did, and the
// road's order keeps the player's files only when every file command has
// done its work: after a "rename user.txt user.bak" that a break stopped,
// "erase user.txt" would erase the player's own settings.

#include <signal.h>
#include <termios.h>

namespace vballs::shell {

class QuietKeyboard {
 public:
  // Standard input's terminal, echo and line mode off. The terminal stays
  // as it is when standard input is no terminal, or one whose foreground is
  // another process group's (changing it would stop us); the keyboard's
  // signals are held in any case.
  QuietKeyboard();
  // The terminal as found, then a break held meanwhile ends the process.
  ~QuietKeyboard();
  QuietKeyboard(const QuietKeyboard&) = delete;
  QuietKeyboard& operator=(const QuietKeyboard&) = delete;

  // The terminal as found for the time of a question the command asks and
  // the player answers with a line (ERASE's "Are you sure"), quiet again
  // after it; a break there ends the command at once.
  class Question {
   public:
    explicit Question(QuietKeyboard* keyboard);  // null: nothing to do
    ~Question();
    Question(const Question&) = delete;
    Question& operator=(const Question&) = delete;

   private:
    QuietKeyboard* keyboard_;
  };

 private:
  bool changed_ = false;
  sigset_t mask_found_{};  // the signal mask before the keyboard's were held
  termios found_{};
  termios quiet_{};
  // The signals that end the process, whose handlers give the terminal back
  // first; an ignored one stays ignored.
  static constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  struct sigaction previous_[sizeof kEndingSignals / sizeof(int)]{};
};

}  // namespace vballs::shell
