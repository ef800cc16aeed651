#include "bench/figure_table.h"

#include <cmath>

namespace vballs::bench {
namespace {

std::string with_unit(double value, const std::string& unit) {
  std::string text = number_text(value);
  if (unit.empty()) return text;
  return text + (unit == "%" ? "" : " ") + unit;
}

std::string ratio_text(const Figure& f) {
  std::optional<double> ratio = ratio_of(f);
  if (!ratio) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *ratio);
  return text;
}

const char* verdict_of(const Figure& f) {
  switch (f.outcome) {
    case Outcome::ok:
      return "ok";
    case Outcome::over:
      return f.bound == Bound::at_most ? "OVER" : "SHORT";
    case Outcome::not_measured:
      return "not measured";
    case Outcome::failed:
      return "FAILED";
  }
  return "";
}

std::string limit_text(const Figure& f) {
  std::string text = (f.bound == Bound::at_least ? "at least " : "") + with_unit(f.limit, f.unit);
  return text;
}

}  // namespace

std::string number_text(double value) {
  char text[32];
  const double size = std::fabs(value);
  if (value == std::floor(value) && size < 1e9) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else if (size >= 100) {
    std::snprintf(text, sizeof text, "%.1f", value);
  } else if (size >= 1) {
    std::snprintf(text, sizeof text, "%.2f", value);
  } else {
    std::snprintf(text, sizeof text, "%.3g", value);
  }
  return text;
}

std::string counted(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void print_plain(std::FILE* out, const FigureGroup& group) {
  std::fprintf(out, "\n%s\n", group.title.c_str());
  for (const Figure& f : group.figures) {
    if (f.outcome == Outcome::not_measured || f.outcome == Outcome::failed) {
      std::fprintf(out, "  %s\n      %s: %s\n", f.what.c_str(), verdict_of(f), f.why.c_str());
      continue;
    }
    constexpr int kWhatWidth = 52;
    if (f.what.size() > kWhatWidth) {
      std::fprintf(out, "  %s\n  %-*s", f.what.c_str(), kWhatWidth, "");
    } else {
      std::fprintf(out, "  %-*s", kWhatWidth, f.what.c_str());
    }
    std::fprintf(out, " %13s  limit %-18s ratio %5s  %s\n", with_unit(f.value, f.unit).c_str(),
                 limit_text(f).c_str(), ratio_text(f).c_str(), verdict_of(f));
    if (!f.value_note.empty()) std::fprintf(out, "      %s\n", f.value_note.c_str());
    if (!f.limit_note.empty()) std::fprintf(out, "      limit: %s\n", f.limit_note.c_str());
  }
  std::fflush(out);
}

void print_markdown(std::FILE* out, const std::vector<FigureGroup>& groups,
                    const std::string& machine) {
  std::fprintf(out, "Measured on %s.\n\n", machine.c_str());
  std::fprintf(out, "| Figure | Measured | Limit | Ratio |\n| --- | --- | --- | --- |\n");
  for (const FigureGroup& group : groups) {
    std::fprintf(out, "| **%s** | | | |\n", group.title.c_str());
    for (const Figure& f : group.figures) {
      std::string value;
      if (f.outcome == Outcome::not_measured) {
        value = "not measured: " + f.why;
      } else if (f.outcome == Outcome::failed) {
        value = "failed: " + f.why;
      } else {
        value = with_unit(f.value, f.unit);
        if (!f.value_note.empty()) value += " (" + f.value_note + ")";
        if (f.outcome == Outcome::over) value += std::string(", **") + verdict_of(f) + "**";
      }
      std::string limit = limit_text(f);
      if (!f.limit_note.empty()) limit += " (" + f.limit_note + ")";
      std::fprintf(out, "| %s | %s | %s | %s |\n", f.what.c_str(), value.c_str(), limit.c_str(),
                   ratio_text(f).c_str());
    }
  }
  std::fflush(out);
}

bool write_markdown(const std::string& path, const std::vector<FigureGroup>& groups,
                    const std::string& machine) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  print_markdown(out, groups, machine);
  return std::fclose(out) == 0;
}

Tally tally_of(const std::vector<FigureGroup>& groups) {
  Tally tally;
  for (const FigureGroup& group : groups) {
    for (const Figure& f : group.figures) {
      if (f.outcome == Outcome::over) ++tally.over;
      if (f.outcome == Outcome::failed) ++tally.failed;
      if (f.outcome == Outcome::not_measured) ++tally.not_measured;
    }
  }
  return tally;
}

}  // namespace vballs::bench
