// LeakSanitizer's suppressions, built into the tests that open the speaker
// device in their own process under AddressSanitizer. PulseAudio's client
// library keeps what it allocated for its configuration until the process
// ends; the program itself never meets the leak check, as it ends with
// _exit. Only allocations made inside that library are dropped.

extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so.0\n"; }
