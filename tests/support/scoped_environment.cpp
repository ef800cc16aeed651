#include "tests/support/scoped_environment.h"

#include <stdlib.h>

namespace vballs::test_support {

namespace {

void set(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    const std::size_t eq = entry.find('=');
    std::string name = entry.substr(0, eq);
    const char* found = ::getenv(name.c_str());
    saved_.emplace_back(name, found ? std::optional<std::string>(found) : std::nullopt);
    set(name, eq == std::string::npos ? std::nullopt : std::optional(entry.substr(eq + 1)));
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  // Backwards, so that a name given twice gets its first value back.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) set(it->first, it->second);
}

}  // namespace vballs::test_support
