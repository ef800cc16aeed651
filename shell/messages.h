#pragma once

// The interpreter's messages, worded as MS-DOS words them, and the one way
// names reach the terminal.

#include <string>
#include <string_view>

namespace vballs::shell::message {

inline constexpr std::string_view kBadCommand = "Bad command or file name";
inline constexpr std::string_view kRequiredParameterMissing = "Required parameter missing";
inline constexpr std::string_view kTooManyParameters = "Too many parameters - ";
inline constexpr std::string_view kInvalidSwitch = "Invalid switch - ";
inline constexpr std::string_view kInvalidParameter = "Invalid parameter - ";
inline constexpr std::string_view kDuplicateOrNotFound = "Duplicate file name or file not found";
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kFileNotFoundDash = "File not found - ";
inline constexpr std::string_view kAccessDenied = "Access denied";
inline constexpr std::string_view kAccessDeniedDash = "Access denied - ";
inline constexpr std::string_view kDeleteAll = "All files in directory will be deleted!";
inline constexpr std::string_view kAreYouSure = "Are you sure (Y/N)?";

}  // namespace vballs::shell::message

namespace vballs::shell {

// Bytes as they may be shown on a terminal: printable ASCII and well-formed
// UTF-8 pass, control bytes (C0, DEL, C1) and malformed sequences become '?',
// so that a file name can never send the terminal an escape sequence.
std::string shown_safely(std::string_view bytes);

}  // namespace vballs::shell
