#include "shell/protection_record.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <span>

namespace vballs::shell {
namespace {

constexpr const char* kRootName = "trusted.vballs.read-only";
constexpr const char* kUserName = "user.vballs.read-only";
constexpr const char* kRootNames[] = {kRootName, kUserName};
constexpr const char* kUserNames[] = {kUserName};

// Where a record of ours may be, in the order it is looked for and
// written: root's own namespace first, which a container may refuse
// (trusted.* needs CAP_SYS_ADMIN); others can neither read nor write it.
std::span<const char* const> record_names() {
  if (::geteuid() == 0) return kRootNames;
  return kUserNames;
}

std::string octal(mode_t bits) {
  // The leading 0 written into the buffer, not prepended to a string: g++
  // 12 at -O3 warns falsely (-Wrestrict) of the prepend.
  char text[8] = {'0'};
  const auto [end, error] = std::to_chars(text + 1, text + sizeof text, bits & 07777, 8);
  return std::string(text, end);
}

// Reads "<name>=" and an octal number at the front of `text`.
bool take_octal(std::string_view& text, std::string_view name, mode_t& bits) {
  if (!text.starts_with(name) || text.size() < name.size() + 2) return false;
  text.remove_prefix(name.size());
  if (text.front() != '0') return false;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 8);
  if (error != std::errc() || value > 07777) return false;
  bits = static_cast<mode_t>(value);
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool take_word(std::string_view& text, std::string_view word) {
  if (!text.starts_with(word)) return false;
  text.remove_prefix(word.size());
  return true;
}

// An attribute call needs what the file's mode may deny even its owner
// (user.* attributes: read permission to look, write permission to
// change), and an immutable file denies a change to everyone: for the call
// the owner gives itself read and write, root lifts the flag, and either
// is put back after it.
template <typename Call>
auto reaching(PlainFile& file, Call call) -> decltype(call()) {
  auto result = call();
  if (result) return result;
  const int error = errno;
  const mode_t mode = *file.mode();
  if (error == EACCES && file.owner() == ::geteuid() && (mode & 0600) != 0600 &&
      file.change_mode(mode | 0600)) {
    result = call();
    file.change_mode(mode);
  } else if (error == EPERM && ::geteuid() == 0 && file.immutable() && file.set_immutable(false)) {
    result = call();
    file.set_immutable(true);
  }
  return result;
}

}  // namespace

std::string encoded(const ProtectionRecord& record) {
  return "took=" + octal(record.took) + " set-immutable=" + (record.set_immutable ? "yes" : "no") +
         " left=" + octal(record.left);
}

std::optional<ProtectionRecord> decoded(std::string_view text) {
  ProtectionRecord record;
  if (!take_octal(text, "took=", record.took)) return std::nullopt;
  if (take_word(text, " set-immutable=yes")) {
    record.set_immutable = true;
  } else if (!take_word(text, " set-immutable=no")) {
    return std::nullopt;
  }
  if (!take_octal(text, " left=", record.left) || !text.empty()) return std::nullopt;
  return record;
}

std::optional<ProtectionRecord> record_on(PlainFile& file) {
  if (!file.mode()) return std::nullopt;
  for (const char* name : record_names()) {
    const std::optional<std::string> value = reaching(file, [&] { return file.attribute(name); });
    const std::optional<ProtectionRecord> record = value ? decoded(*value) : std::nullopt;
    if (record && record->left == *file.mode()) return record;
  }
  return std::nullopt;
}

bool keep_record(PlainFile& file, const ProtectionRecord& record) {
  if (!file.mode()) return false;
  const std::string value = encoded(record);
  const std::span<const char* const> names = record_names();
  for (const char* name : names) {
    if (!reaching(file, [&] { return file.set_attribute(name, value); })) continue;
    // One record a file: an older one elsewhere is stale now.
    for (const char* other : names) {
      if (other != name) reaching(file, [&] { return file.remove_attribute(other); });
    }
    return true;
  }
  return false;
}

void drop_records(PlainFile& file) {
  if (!file.mode()) return;
  for (const char* name : record_names())
    reaching(file, [&] { return file.remove_attribute(name); });
}

}  // namespace vballs::shell
