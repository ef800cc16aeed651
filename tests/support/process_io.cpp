#include "tests/support/process_io.h"

#include <fstream>
#include <string>

namespace vballs::test_support {

std::uint64_t bytes_read_by(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string word; io >> word;) {
    if (word == "rchar:") {
      std::uint64_t bytes = 0;
      io >> bytes;
      return bytes;
    }
  }
  return 0;
}

}  // namespace vballs::test_support
