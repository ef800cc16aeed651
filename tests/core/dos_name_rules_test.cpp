// The one rule of DOS names that the host's file opens, the POSIX file
// layer and vballs-shell all keep: which bytes a name holds, which names
// have the 8.3 shape, and their upper case.

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_file_name.h"
#include "platform/dos_name_case.h"

namespace vballs::platform {
namespace {

struct ByteCase {
  unsigned char byte;
  bool allowed;
  unsigned char upper;
  const char* why;
};

// Every class of byte, with its neighbours where a boundary lies.
constexpr ByteCase kByteCases[] = {
    {0x00, false, 0x00, "NUL"},
    {0x1F, false, 0x1F, "the last control byte"},
    {' ', false, ' ', "the blank"},
    {'!', true, '!', "the first printable byte after the blank"},
    {'"', false, '"', ""},
    {'#', true, '#', ""},
    {'$', true, '$', ""},
    {'&', true, '&', ""},
    {'\'', true, '\'', ""},
    {'(', true, '(', ""},
    {')', true, ')', ""},
    {'*', false, '*', "a wildcard"},
    {'+', false, '+', ""},
    {',', false, ',', ""},
    {'-', true, '-', ""},
    {'.', false, '.', "parts the base name from the extension"},
    {'/', false, '/', "a separator"},
    {'0', true, '0', ""},
    {'9', true, '9', ""},
    {':', false, ':', "ends a drive"},
    {';', false, ';', ""},
    {'<', false, '<', ""},
    {'=', false, '=', ""},
    {'>', false, '>', ""},
    {'?', false, '?', "a wildcard"},
    {'@', true, '@', "the byte before A"},
    {'A', true, 'A', ""},
    {'Z', true, 'Z', ""},
    {'[', false, '[', "the byte after Z"},
    {'\\', false, '\\', "a separator"},
    {']', false, ']', ""},
    {'^', true, '^', ""},
    {'_', true, '_', ""},
    {'`', true, '`', "the byte before a"},
    {'a', true, 'A', ""},
    {'m', true, 'M', ""},
    {'z', true, 'Z', ""},
    {'{', true, '{', "the byte after z"},
    {'|', false, '|', ""},
    {'}', true, '}', ""},
    {'~', true, '~', ""},
    {0x7F, false, 0x7F, "DEL"},
    // From 128 on: taken, and kept as they are (docs/dos-names.md).
    {0x80, true, 0x80, "CP437 C-cedilla"},
    {0x81, true, 0x81, "CP437 u-umlaut, which a country table would make 9Ah"},
    {0x82, true, 0x82, "CP437 e-acute, which a country table would make 90h"},
    {0xA4, true, 0xA4, "CP437 n-tilde, which a country table would make A5h"},
    {0xC3, true, 0xC3, "a UTF-8 lead byte"},
    {0xA9, true, 0xA9, "a UTF-8 continuation byte"},
    {0xE5, true, 0xE5, "marks a deleted FAT entry, yet a name may start with it"},
    {0xFF, true, 0xFF, "the last byte"},
};

TEST(DosNameRules, WhichBytesANameHoldsAndTheirUpperCase) {
  for (const ByteCase& c : kByteCases) {
    const char byte = static_cast<char>(c.byte);
    SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << int{c.byte} << " " << c.why);
    EXPECT_EQ(allowed_in_dos_name(byte), c.allowed);
    EXPECT_EQ(static_cast<unsigned char>(dos_upper(byte)), c.upper);
    // A name of that one byte, as the first byte and after another.
    EXPECT_EQ(is_dos_file_name(std::string(1, byte)), c.allowed);
    EXPECT_EQ(is_dos_file_name(std::string("A") + byte + ".TXT"), c.allowed);
  }
}

TEST(DosNameRules, NoByteFrom128OnIsRefusedOrCased) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char c = static_cast<char>(byte);
    EXPECT_TRUE(allowed_in_dos_name(c)) << byte;
    EXPECT_EQ(dos_upper(c), c) << byte;
    EXPECT_EQ(dos_lower(c), c) << byte;
  }
}

TEST(DosNameRules, OnlyTheAsciiLettersHaveACase) {
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const char c = static_cast<char>(byte);
    const bool lower = byte >= 'a' && byte <= 'z';
    const bool upper = byte >= 'A' && byte <= 'Z';
    EXPECT_EQ(dos_upper(c), lower ? static_cast<char>(byte - 32) : c) << byte;
    EXPECT_EQ(dos_lower(c), upper ? static_cast<char>(byte + 32) : c) << byte;
  }
}

struct NameCase {
  const char* name;
  bool is_dos_name;
  const char* why;
};

TEST(DosNameRules, WhichNamesHaveTheEightThreeShape) {
  const NameCase cases[] = {
      {"USER.TXT", true, "the game's names"},
      {"user.txt", true, "in either case"},
      {"A", true, "one byte, no extension"},
      {"ABCDEFGH.IJK", true, "both fields full"},
      {"A.B", true, "both fields of one"},
      {"CAF\xC3\xA9.TXT", true, "a UTF-8 host name that fits"},
      {"\xE5TUDE.DAT", true, "0xE5 first"},
      {"ABCDEFGHI", false, "a base of 9"},
      {"USER.TEXT", false, "an extension of 4"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.TXT", false, "five UTF-8 letters: ten bytes"},
      {"", false, "empty"},
      {".PROFILE", false, "an empty base"},
      {"USER.", false, "a dot with nothing after it"},
      {"A.B.C", false, "two dots"},
      {"MY FILE.TXT", false, "a blank"},
      {"USER.TX ", false, "a trailing blank"},
      {"A+B.TXT", false, "a refused byte in the base"},
      {"AB.T;T", false, "a refused byte in the extension"},
      {"A\x7F.TXT", false, "DEL"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(is_dos_file_name(c.name), c.is_dos_name) << c.name << ": " << c.why;
  }
}

TEST(DosNameRules, SameNamesDifferOnlyInTheAsciiLetters) {
  EXPECT_TRUE(same_dos_name("user.txt", "USER.TXT"));
  EXPECT_TRUE(same_dos_name("User.Txt", "uSER.tXT"));
  EXPECT_TRUE(same_dos_name("caf\x82.txt", "CAF\x82.TXT"));
  EXPECT_FALSE(same_dos_name("user.txt", "user.tx"));
  EXPECT_FALSE(same_dos_name("user.txt", "user_txt"));
  // No case from 128 on: two UTF-8 letters (a-umlaut, a-ring) and CP437's
  // e-acute and E-acute stay different names.
  EXPECT_FALSE(same_dos_name("\xC3\xA4.TXT", "\xC3\xA5.TXT"));
  EXPECT_FALSE(same_dos_name("CAF\x82.TXT", "CAF\x90.TXT"));
  // '@' and '`' sit beside the letters but have no case.
  EXPECT_FALSE(same_dos_name("@", "`"));
}

}  // namespace
}  // namespace vballs::platform
