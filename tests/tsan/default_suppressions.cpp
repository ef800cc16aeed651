// ThreadSanitizer's suppressions, built into the program in its
// ThreadSanitizer build. The sound server's client libraries (PulseAudio's,
// and D-Bus, which SDL starts beside it) are not built with the sanitizer:
// the locks and atomics their threads share a packet with are invisible to
// it, so the libraries' own hand-offs show as races in the calls they make
// (recvmsg, memcpy), and their own lock order as a possible deadlock. Only
// what happens inside those libraries is dropped; the program's own state
// is checked whole.

extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libpulsecommon-*.so\n"
         "called_from_lib:libpulse.so.0\n"
         "race:libpulsecommon-*.so\n"
         "race:libpulse.so.0\n"
         "deadlock:libdbus-1.so.3\n";
}
