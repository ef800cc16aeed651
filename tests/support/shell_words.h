#pragma once

// Words for a POSIX shell's command line, for the tests and benchmarks that
// hand one to /bin/sh (popen, sh -c).

#include <string>
#include <string_view>

namespace vballs::test_support {

// `text` as one word that the shell takes literally: in single quotes, each
// single quote of its own closed, escaped and opened again.
std::string shell_quoted(std::string_view text);

}  // namespace vballs::test_support
