#pragma once

// A run's error report, as it writes it: "<message> in line <label> of
// module VBALLS   at address SSSS:OOOO"; redirected, the output begins with
// a new line and then the report.

#include <string>
#include <string_view>

namespace vballs::test_support {

// The report's line up to its address, which changes with the build.
inline std::string report_head(std::string_view message, int label) {
  return std::string(message) + " in line " + std::to_string(label) +
         " of module VBALLS   at address ";
}

// Whether `line` is exactly a report's line: report_head() and an address
// of two groups of four upper-case hexadecimal digits, "SSSS:OOOO".
inline bool is_report_line(std::string_view line, std::string_view message, int label) {
  const std::string head = report_head(message, label);
  if (line.size() != head.size() + 9 || line.substr(0, head.size()) != head) return false;
  const std::string_view address = line.substr(head.size());
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (i == 4 ? c != ':' : !hex) return false;
  }
  return true;
}

// The message of the report a redirected run's output begins with, or ""
// when it begins with none: "\nFile not found in line 1 of ..." gives
// "File not found".
inline std::string reported_error(std::string_view output) {
  const std::size_t end = output.find(" in line ");
  if (output.empty() || output[0] != '\n' || end == std::string_view::npos) return "";
  return std::string(output.substr(1, end - 1));
}

// The report's message and line label: "\nFile not found in line 1 of
// module VBALLS   at address ..." gives {"File not found", 1}; an output
// that begins with no report gives {output, -1}.
struct RunReport {
  std::string message;
  int label = 0;
  friend bool operator==(const RunReport&, const RunReport&) = default;
};

inline RunReport report_in(std::string_view output) {
  const std::size_t in_line = output.find(" in line ");
  const std::size_t of = output.find(" of module VBALLS   at address ");
  if (output.empty() || output[0] != '\n' || in_line == std::string_view::npos ||
      of == std::string_view::npos) {
    return {std::string(output), -1};
  }
  return {std::string(output.substr(1, in_line - 1)),
          std::stoi(std::string(output.substr(in_line + 9, of - in_line - 9)))};
}

}  // namespace vballs::test_support
