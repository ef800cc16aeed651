#include "host/text_files.h"

#include "host/run.h"

namespace vballs::host {

// Stub, to be replaced by the text files.
TextFiles::TextFiles(platform::Platform& platform, Run& run) : platform_(platform), run_(run) {
  (void)platform_;
  (void)run_;
}
void TextFiles::open_for_reading(std::string_view, int) {}
void TextFiles::open_for_appending(std::string_view, int) {}
TextLine TextFiles::read_line(int) { return {}; }
void TextFiles::write_text(int, std::string_view) {}
void TextFiles::write_line(int, std::string_view) {}
void TextFiles::write_line(int, const TextLine&) {}
void TextFiles::close_all() {}
RunError TextFiles::close_all_quietly() { return RunError::none; }

}  // namespace vballs::host
