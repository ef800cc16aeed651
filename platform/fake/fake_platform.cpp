#include "platform/fake/fake_platform.h"

#include <algorithm>

#include "platform/dos_name_case.h"

namespace vballs::fake {

namespace {

// The fake disk's files by their DOS names, as DOS keeps them.
std::string upper(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = platform::dos_upper(c);
  return s;
}

}  // namespace

FakePlatform::FakePlatform() {
  for (auto& row : screen) row.fill(Cell{' ', 0x07});
}

void FakePlatform::type(std::string_view text) { type_at(now_, text); }

void FakePlatform::type_at(std::uint64_t at_ticks, std::string_view text) {
  for (char c : text) press(Key{static_cast<std::uint8_t>(c), 0}, at_ticks);
}

void FakePlatform::press(Key key, std::optional<std::uint64_t> at_ticks) {
  Scripted s{at_ticks.value_or(now_), key};
  auto pos = std::upper_bound(script_.begin(), script_.end(), s.at_ticks,
                              [](std::uint64_t t, const Scripted& e) { return t < e.at_ticks; });
  script_.insert(pos, s);
}

void FakePlatform::note(KeyboardNote n, std::optional<std::uint64_t> at_ticks) {
  Scripted s{at_ticks.value_or(now_), n};
  auto pos = std::upper_bound(script_.begin(), script_.end(), s.at_ticks,
                              [](std::uint64_t t, const Scripted& e) { return t < e.at_ticks; });
  script_.insert(pos, s);
}

void FakePlatform::deliver_due() {
  while (!script_.empty() && script_.front().at_ticks <= now_) {
    const Input& in = script_.front().input;
    if (const Key* k = std::get_if<Key>(&in)) {
      switch (pause_.key(*k)) {
        case platform::KeyboardPause::KeyFate::to_buffer:
          keys_.push_back(*k);
          break;
        case platform::KeyboardPause::KeyFate::ends_pause:
          notes_.push_back(KeyboardNote::pause_released);
          break;
        case platform::KeyboardPause::KeyFate::swallowed:
          break;
      }
    } else {
      KeyboardNote n = std::get<KeyboardNote>(in);
      pause_.note(n);
      notes_.push_back(n);
    }
    script_.pop_front();
  }
}

std::string FakePlatform::row_text(int row) const {
  std::string s;
  for (const Cell& c : screen[row - 1]) s.push_back(static_cast<char>(c.code));
  return s;
}

std::vector<std::uint8_t> FakePlatform::row_attrs(int row) const {
  std::vector<std::uint8_t> a;
  for (const Cell& c : screen[row - 1]) a.push_back(c.attr);
  return a;
}

void FakePlatform::put_cell(CursorPos at, Cell cell) { screen[at.row - 1][at.column - 1] = cell; }

void FakePlatform::scroll_up(int top, int bottom, std::uint8_t attr) {
  for (int r = top; r < bottom; ++r) screen[r - 1] = screen[r];
  screen[bottom - 1].fill(Cell{' ', attr});
}

void FakePlatform::clear_screen(std::uint8_t attr) {
  for (auto& row : screen) row.fill(Cell{' ', attr});
}

void FakePlatform::move_cursor(CursorPos at) { cursor = at; }

void FakePlatform::set_cursor_shape(CursorShape shape) { cursor_shape = shape; }

bool FakePlatform::print_byte(std::uint8_t byte) {
  if (printer_refuses) return false;
  printed.push_back(static_cast<char>(byte));
  return true;
}

std::optional<Key> FakePlatform::take_key() {
  deliver_due();
  if (keys_.empty()) return std::nullopt;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

bool FakePlatform::input_ended() {
  deliver_due();
  if (console_input) return false;
  return keys_.empty() && std::none_of(script_.begin(), script_.end(), [](const Scripted& s) {
           return std::holds_alternative<Key>(s.input);
         });
}

KeyboardNote FakePlatform::take_note() {
  deliver_due();
  if (notes_.empty()) return KeyboardNote::none;
  KeyboardNote n = notes_.front();
  notes_.pop_front();
  return n;
}

void FakePlatform::flush_keys() {
  deliver_due();
  keys_.clear();
}

void FakePlatform::wait(std::uint64_t deadline_ticks, platform::Wake wake) {
  waits.push_back(deadline_ticks);
  deliver_due();
  auto woken = [&] {
    if (!notes_.empty()) return true;
    return wake == platform::Wake::keys_and_notes && (key_ready() || input_ended());
  };
  // Time moves from one scripted input to the next until one ends the wait:
  // under Wake::notes a key does not, unless it ends a pause.
  while (!woken()) {
    std::uint64_t next = script_.empty() ? platform::kNoDeadline : script_.front().at_ticks;
    if (deadline_ticks <= next) {
      if (deadline_ticks == platform::kNoDeadline) throw FakeStall{};
      now_ = std::max(now_, deadline_ticks);
      deliver_due();
      return;
    }
    now_ = std::max(now_, next);
    deliver_due();
  }
}

void FakePlatform::sound(std::uint64_t start_period, std::uint16_t divisor, std::uint32_t periods) {
  speaker.push_back({SpeakerEvent::Kind::sound, start_period, divisor, periods, now_});
}

void FakePlatform::silence_from(std::uint64_t period) {
  speaker.push_back({SpeakerEvent::Kind::silence, period, 0, 0, now_});
}

void FakePlatform::release_speaker() {
  speaker_acquired = false;
  speaker.push_back({SpeakerEvent::Kind::release, 0, 0, 0, now_});
}

bool FakePlatform::acquire_speaker() {
  speaker.push_back({SpeakerEvent::Kind::acquire, 0, 0, 0, now_});
  if (acquire_fails) return false;
  speaker_acquired = true;
  return true;
}

std::string FakePlatform::file(std::string_view name) const {
  auto it = files.find(upper(name));
  return it == files.end() ? std::string() : it->second.bytes;
}

bool FakePlatform::has_file(std::string_view name) const { return files.count(upper(name)) != 0; }

int FakePlatform::open_count() const { return static_cast<int>(handles_.size()); }

platform::FileOpen FakePlatform::open_file(std::string_view name, platform::FileAccess access) {
  std::string key = upper(name);
  if (auto e = open_errors.find(key); e != open_errors.end()) return {-1, e->second};
  auto it = files.find(key);
  if (access == platform::FileAccess::read) {
    if (it == files.end()) return {-1, RunError::file_not_found};
  } else {
    if (it != files.end() && it->second.read_only) return {-1, RunError::path_file_access_error};
    if (it == files.end()) files[key] = FakeFile{};
  }
  int h = next_handle_++;
  handles_[h] = key;
  return {h, RunError::none};
}

platform::FileRead FakePlatform::read_file(int handle, std::uint32_t offset,
                                           std::span<std::uint8_t> into) {
  auto h = handles_.find(handle);
  if (h == handles_.end()) return {0, RunError::bad_file_name_or_number};
  const std::string& bytes = files[h->second].bytes;
  if (offset >= bytes.size()) return {0, RunError::none};
  std::size_t n = std::min(into.size(), bytes.size() - offset);
  std::copy_n(bytes.begin() + offset, n, into.begin());
  return {static_cast<std::uint32_t>(n), RunError::none};
}

RunError FakePlatform::write_file(int handle, std::uint32_t offset,
                                  std::span<const std::uint8_t> data) {
  auto h = handles_.find(handle);
  if (h == handles_.end()) return RunError::bad_file_name_or_number;
  std::string& bytes = files[h->second].bytes;
  std::size_t grow = offset + data.size() > bytes.size() ? offset + data.size() - bytes.size() : 0;
  std::size_t take = data.size();
  RunError result = RunError::none;
  if (disk_space && grow > *disk_space) {
    take -= grow - *disk_space;
    grow = *disk_space;
    result = RunError::disk_full;
  }
  if (disk_space) *disk_space -= grow;
  if (bytes.size() < offset + take) bytes.resize(offset + take);
  std::copy_n(data.begin(), take, bytes.begin() + offset);
  return result;
}

platform::FileSize FakePlatform::file_size(int handle) {
  auto h = handles_.find(handle);
  if (h == handles_.end()) return {0, RunError::bad_file_name_or_number};
  return {static_cast<std::uint32_t>(files[h->second].bytes.size()), RunError::none};
}

RunError FakePlatform::close_file(int handle) {
  if (handles_.erase(handle) == 0) return RunError::bad_file_name_or_number;
  return close_error;
}

platform::EntryLookup FakePlatform::find_entry(std::string_view name) {
  std::string key = upper(name);
  if (auto e = open_errors.find(key); e != open_errors.end()) return {false, e->second};
  return {files.count(key) != 0 || other_entries.count(key) != 0, RunError::none};
}

std::optional<std::string_view> FakePlatform::environment(std::size_t index) {
  if (index >= env.size()) return std::nullopt;
  return env[index];
}

platform::CommandRun FakePlatform::run_interpreter(std::string_view interpreter,
                                                   std::string_view command_line,
                                                   CursorPos print_position) {
  CommandCall call{std::string(interpreter), std::string(command_line), print_position, now_, hold_,
                   outside_end_noted_};
  commands.push_back(call);
  const bool end_comes = outside_end_at_command == commands.size();
  if (command_error != RunError::none) return {command_error, std::nullopt};
  cursor = print_position;
  if (end_comes && !after_command && hold_ == platform::OutsideEnd::passed_on) {
    // The command ends by it before it has done anything.
    outside_end_comes();
    return {RunError::none, std::nullopt};
  }
  if (on_command) on_command(*this, call);
  if (end_comes) outside_end_comes();
  if (outside_end_noted_) return {RunError::none, std::nullopt};  // the terminal not taken back
  return {RunError::none, cursor_after_command ? cursor_after_command : std::optional(cursor)};
}

void FakePlatform::outside_end_comes() {
  if (hold_ == platform::OutsideEnd::at_once) throw FakeOutsideEnd{};
  outside_end_noted_ = true;
}

void FakePlatform::hold_outside_end(platform::OutsideEnd how) {
  holds.push_back(how);
  hold_ = how;
  if (how == platform::OutsideEnd::at_once && outside_end_noted_) throw FakeOutsideEnd{};
}

void FakePlatform::end_from_outside() { throw FakeOutsideEnd{}; }

void FakePlatform::exit(int code) { throw FakeExit{code}; }

}  // namespace vballs::fake
