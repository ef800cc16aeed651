#pragma once

#include <cstdint>

namespace vballs {

// The run-time errors of the system, with their standard numbers. Every
// failure of the run is one of these; platforms map their own failures onto
// them once, at their boundary.
enum class RunError : std::uint8_t {
  none = 0,
  illegal_function_call = 5,
  overflow = 6,
  out_of_memory = 7,
  type_mismatch = 13,
  device_timeout = 24,
  device_fault = 25,
  out_of_paper = 27,
  bad_file_name_or_number = 52,
  file_not_found = 53,
  bad_file_mode = 54,
  file_already_open = 55,
  device_io_error = 57,
  file_already_exists = 58,
  disk_full = 61,
  input_past_end = 62,
  bad_file_name = 64,
  too_many_files = 67,
  device_unavailable = 68,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  advanced_feature_unavailable = 73,
  path_file_access_error = 75,
  path_not_found = 76,
};

}  // namespace vballs
