#pragma once

// The figures printed in one run: a plain table for the terminal, each
// figure with its limit, its ratio to it and its verdict, and the same as the
// Markdown table of docs/figures.md, with the machine they came from.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/figure.h"

namespace vballs::bench {

void print_plain(std::FILE* out, const FigureGroup& group);
void print_markdown(std::FILE* out, const std::vector<FigureGroup>& groups,
                    const std::string& machine);
// The same into a file of its own, for tools/write-figures.sh; false when
// it cannot be written.
bool write_markdown(const std::string& path, const std::vector<FigureGroup>& groups,
                    const std::string& machine);

// How many figures are over their limit, and how many failed to come.
struct Tally {
  int over = 0;
  int failed = 0;
  int not_measured = 0;
};
Tally tally_of(const std::vector<FigureGroup>& groups);

// A value as the tables show it: whole numbers whole, others to three or
// four significant digits.
std::string number_text(double value);
// "1 run", "9 runs".
std::string counted(std::size_t count, const char* noun);

}  // namespace vballs::bench
