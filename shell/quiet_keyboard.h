#pragma once

// The keyboard while a command that reads no key runs (RENAME, ERASE,
// ATTRIB): what is typed is neither echoed nor held for a line end, and
// waits in the terminal's input, unseen, for whatever reads next (the
// launcher's key gate, the game, the player's shell), as keys wait in the
// PC's keyboard buffer while DOS renames a file. The rest of the terminal's
// mode stays as found, its interrupt key the command's, and nothing typed is
// flushed. A program that LOADHIGH runs gets the terminal as it was found.

#include <signal.h>
#include <termios.h>

namespace vballs::shell {

class QuietKeyboard {
 public:
  // Standard input's terminal, echo and line mode off. Nothing changes when
  // standard input is no terminal, or one whose foreground is another
  // process group's (changing it would stop us).
  QuietKeyboard();
  // The terminal as found.
  ~QuietKeyboard();
  QuietKeyboard(const QuietKeyboard&) = delete;
  QuietKeyboard& operator=(const QuietKeyboard&) = delete;

  // The terminal as found for the time of a question the command asks and
  // the player answers with a line (ERASE's "Are you sure"), quiet again
  // after it.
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
  termios found_{};
  termios quiet_{};
  // The signals that end the process, whose handlers give the terminal back
  // first; an ignored one stays ignored.
  static constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  struct sigaction previous_[sizeof kEndingSignals / sizeof(int)]{};
};

}  // namespace vballs::shell
