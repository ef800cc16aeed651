#pragma once

// Host services and the launcher's stages run on the fake machine, as the
// core tests run them: the machine redirected, so that what the run writes
// (its report among it) is the machine's output, and each run followed to
// the fake's exit that ends it.

#include <optional>
#include <utility>

#include "host/host.h"
#include "platform/fake/fake_platform.h"

namespace vballs::test_support {

// Standard input and output redirected, as "VBALLS < KEYS > OUT" runs: no
// screen, no keyboard; a report goes to the output, and the run ends
// without a key wait.
inline void redirect(fake::FakePlatform& machine) {
  machine.console_output = false;
  machine.console_input = false;
}

// For a fixture: the redirected fake machine and the host on it.
struct RedirectedMachine {
  RedirectedMachine() { redirect(machine); }
  fake::FakePlatform machine;
  host::Host host{machine};
};

// Runs `steps` until they return or end the run: the exit code the run
// ended with, or none when the steps returned.
template <typename Steps>
std::optional<int> exit_code_of(Steps&& steps) {
  try {
    std::forward<Steps>(steps)();
  } catch (const fake::FakeExit& exit) {
    return exit.code;
  }
  return std::nullopt;
}

}  // namespace vballs::test_support
