// The PC speaker after a BIOS beep. When its keyboard buffer is full, a PC's
// BIOS beeps: it programs PIT channel 2 with its own count, switches the
// speaker on through port 61h and off again, all behind the program's back.
// Here QEMU's monitor does the same, again and again while the sound show
// plays, and what the speaker played, as QEMU writes it out, shows whether
// each of the show's tone changes found the speaker off and its count
// changed, and put both right.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/freedos/freedos_fixture.h"
#include "tests/freedos/lane_screens.h"
#include "tests/freedos/tone_watch.h"

namespace vballs::freedos_test {
namespace {

// How long a WAV file of QEMU's plays, in seconds; nullopt if it is no PCM
// WAV file. QEMU fills in the data chunk's size when it ends, and writes
// samples only while the speaker sounds, so this is the time it sounded.
std::optional<double> seconds_heard(const fs::path& wav) {
  std::ifstream in(wav, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return std::nullopt;
  }
  std::uint32_t bytes_per_second = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt " && at + 16 <= bytes.size()) bytes_per_second = u32(at + 16);
    if (id == "data") {
      if (bytes_per_second == 0) return std::nullopt;
      const std::size_t data = std::min<std::size_t>(size, bytes.size() - at - 8);
      return static_cast<double>(data) / bytes_per_second;
    }
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

// What a BIOS beep leaves behind: channel 2 counting for 440 Hz, and the
// speaker off, port 61h's other bits as they were. The speaker goes off
// first, so that a show held meanwhile is not heard.
void beep_behind_the_programs_back(QemuMachine& pc, std::uint8_t port_61h) {
  constexpr std::uint16_t kBeepCount = 2712;
  pc.write_port(0x61, static_cast<std::uint8_t>(port_61h & 0xFC));
  pc.write_port(0x43, 0xB6);
  pc.write_port(0x42, static_cast<std::uint8_t>(kBeepCount & 0xFF));
  pc.write_port(0x42, static_cast<std::uint8_t>(kBeepCount >> 8));
}

class FreedosSpeaker : public FreedosTest {};

// The show is 447 timer periods, 767 ms; the opening beeps sound 98 periods
// before it, 168 ms. A show that stopped at the first beep behind its back
// (a tone change that trusted the speaker to be as the program left it)
// would be heard for a few tens of milliseconds; each beep here costs at
// most the tone it fell into and the moment QEMU takes to hear the speaker
// again.
//
// The beeps keep to the show's own pace, not the host's: the show is held
// (TimerHold) for each beep, each one inside it, and let go until the BIOS
// clock has moved on, which it does every 32 of the show's timer periods;
// a slow host adds only what the show plays while the next hold is made.
TEST_F(FreedosSpeaker, TheShowSoundsToItsEndThroughBiosBeepsBehindItsBack) {
  boot_floppy().put_game(kGameDir, false);
  MachineOptions options;
  options.speaker_wav = scratch("speaker.wav");
  ASSERT_TRUE(boot({"cd \\GAME", "VBALLS.COM"}, options));
  QemuMachine& pc = machine();
  ASSERT_TRUE(pc.wait_for_screen([](const auto& s) { return prompt_holds(s, ""); }))
      << pc.describe();
  // The opening beeps have ended by the prompt.
  ToneWatch watch(pc);
  ASSERT_TRUE(watch.wait_until_tones_sound(false)) << pc.describe();
  const std::optional<std::uint8_t> port = pc.port_byte(0x61);
  ASSERT_TRUE(port) << pc.describe();

  std::optional<TimerHold> held(std::in_place, pc);
  ASSERT_TRUE(held->holds()) << pc.describe();
  pc.type("42\r");
  ASSERT_TRUE(watch.wait_until_tones_sound()) << pc.describe();
  // The show's loop goes on while its tones sound and the key gate, which
  // it writes as its last three tones sound, is not there yet.
  auto show_goes_on = [&] { return watch.tones_sound() && !shows(pc.screen(), kKeyGateText); };
  int beeps = 0;
  const auto deadline = std::chrono::steady_clock::now() + QemuMachine::patience();
  while (show_goes_on() && std::chrono::steady_clock::now() < deadline) {
    beep_behind_the_programs_back(pc, *port);
    ++beeps;
    const std::uint32_t tick = pc.bios_ticks();
    held->release();
    while (pc.bios_ticks() == tick && std::chrono::steady_clock::now() < deadline) {
    }
    held.emplace(pc);
    ASSERT_TRUE(held->holds()) << pc.describe();
  }
  held->release();
  ASSERT_TRUE(pc.wait_for_text(kKeyGateText)) << pc.describe();
  ASSERT_TRUE(pc.quit()) << pc.describe();

  // Several beeps fell inside the show: one that came only at its end
  // would prove nothing.
  EXPECT_GE(beeps, 5);
  const std::optional<double> heard = seconds_heard(*options.speaker_wav);
  ASSERT_TRUE(heard) << options.speaker_wav->string() << " is no WAV file";
  EXPECT_GE(*heard, 0.168 + 0.6) << "the speaker sounded " << *heard << " s in all, through "
                                 << beeps << " beeps behind the program's back";
}

}  // namespace
}  // namespace vballs::freedos_test
