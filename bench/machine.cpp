#include "bench/machine.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>

namespace vballs::bench {
namespace {

// The value of the first "key: value" (or key=value) line of a file.
std::string field_of(const char* file, const std::string& key, char separator) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(key)) continue;
    const std::size_t at = line.find(separator);
    if (at == std::string::npos) continue;
    std::string value = line.substr(at + 1);
    const std::size_t first = value.find_first_not_of(" \t\"");
    const std::size_t last = value.find_last_not_of(" \t\"");
    return first == std::string::npos ? "" : value.substr(first, last - first + 1);
  }
  return "";
}

std::string sound_cards() {
  std::ifstream cards("/proc/asound/cards");
  std::string first;
  if (!cards || !std::getline(cards, first) || first.find("no soundcards") != std::string::npos) {
    return "no sound card";
  }
  return "a sound card";
}

}  // namespace

std::string machine_description() {
  std::ostringstream out;
  const std::string cpu = field_of("/proc/cpuinfo", "model name", ':');
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  out << (cpu.empty() ? "a processor" : cpu) << ", " << cores << " cores";
  // A run pinned to some of the cores, or below the normal priority, is
  // said: its figures are of a share of the machine.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int used = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
  errno = 0;
  const int niceness = ::getpriority(PRIO_PROCESS, 0);
  const bool nice_known = errno == 0;
  if ((used > 0 && used < cores) || (nice_known && niceness != 0)) {
    out << " (run on " << (used > 0 && used < cores ? std::to_string(used) : "all") << " of them";
    if (nice_known && niceness != 0) out << ", at nice " << niceness;
    out << ")";
  }
  const std::string memory_kib = field_of("/proc/meminfo", "MemTotal", ':');
  if (!memory_kib.empty()) out << ", " << std::stol(memory_kib) / (1024 * 1024) << " GiB";
  const std::string system = field_of("/etc/os-release", "PRETTY_NAME", '=');
  utsname names{};
  ::uname(&names);
  out << ", " << (system.empty() ? std::string(names.sysname) : system) << ", Linux "
      << names.release;
  out << ", " << sound_cards();
#if defined(__clang__)
  out << ", clang " << __clang_major__ << "." << __clang_minor__;
#elif defined(__GNUC__)
  out << ", g++ " << __GNUC__ << "." << __GNUC_MINOR__;
#endif
  out << " " << VBALLS_FIGURES_BUILD_TYPE << " build";
  std::ifstream load("/proc/loadavg");
  std::string load_1min;
  if (load >> load_1min) out << ", load " << load_1min << " at the start";
  const std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
  out << ", " << date;
  return out.str();
}

}  // namespace vballs::bench
