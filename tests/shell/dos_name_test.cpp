#include "shell/dos_name.h"

#include <gtest/gtest.h>

namespace vballs::shell {
namespace {

struct NameCase {
  const char* host_name;
  const char* dos_name;  // nullptr: no DOS name
};

TEST(DosNameTest, HostNamesThatAreDosNames) {
  const NameCase cases[] = {
      {"user.txt", "USER.TXT"},                // the game's own names, as on Linux
      {"USER.TXT", "USER.TXT"},                // as copied from DOS media
      {"Param.Dat", "PARAM.DAT"},              // any mix of cases
      {"a", "A"},                              // no extension
      {"abcdefgh.ijk", "ABCDEFGH.IJK"},        // both fields full
      {"$ms~1.t_p", "$MS~1.T_P"},              // DOS's punctuation
      {"caf\xc3\xa9.txt", "CAF\xc3\xa9.TXT"},  // bytes from 128 on pass, uncased
      {"abcdefghi.txt", nullptr},              // base of 9
      {"user.text", nullptr},                  // extension of 4
      {".profile", nullptr},                   // empty base
      {"user.", nullptr},                      // a dot with nothing after it
      {"a.b.c", nullptr},                      // two dots
      {"my file.txt", nullptr},                // a blank
      {"a+b.txt", nullptr},                    // a character DOS refuses
      {"[x].txt", nullptr},                    // brackets
      {"a\x1b.txt", nullptr},                  // a control byte
      {"", nullptr},
  };
  for (const NameCase& c : cases) {
    const std::optional<DosName> name = dos_name_of(c.host_name);
    if (c.dos_name == nullptr) {
      EXPECT_FALSE(name) << c.host_name;
    } else {
      ASSERT_TRUE(name) << c.host_name;
      EXPECT_EQ(dos_text(name->upper), c.dos_name);
    }
  }
}

struct MatchCase {
  const char* pattern;
  const char* host_name;
  bool matches;
};

TEST(DosNameTest, WildcardsMatchOnTheEightThreeFields) {
  const MatchCase cases[] = {
      {"score*.dat", "SCORE1.DAT", true},
      {"score*.dat", "score.dat", true},  // '*' also matches nothing
      {"score*.dat", "SCORE12.DAT", true},
      {"score*.dat", "SCORE1.BAK", false},
      {"score*.dat", "SCOR.DAT", false},
      {"SCORE*.DAT", "score2.dat", true},  // letter case plays no part
      {"score?.dat", "SCORE.DAT", true},   // '?' matches the padding too
      {"score?.dat", "SCORE1.DAT", true},
      {"score?.dat", "SCORE12.DAT", false},
      {"score?.dat", "SCOR.DAT", false},
      {"a*b.txt", "AXY.TXT", true},  // after '*' the field's rest is ignored
      {"a*b.txt", "A.TXT", true},
      {"score*", "SCORE", true},  // no dot: no extension
      {"score*", "SCORE1.DAT", false},
      {"*", "VORTANO.EXE", false},
      {"*", "README", true},
      {"*.*", "VORTANO.EXE", true},
      {"*.*", "README", true},
      {"???", "AB", true},
      {"???", "ABCD", false},
      {"*.d?t", "PARAM.DAT", true},
      {"*.d?t", "PARAM.DT", false},                // but the T is wanted where DT has padding
      {"verylongname.txt", "VERYLONG.TXT", true},  // a long name is cut to 8.3
      {"user.text", "USER.TEX", true},
      {"user.tx", "USER.TXT", false},
      {"user.txt", "user.txt", true},
      {"user.", "USER", true},  // a trailing dot: the blank extension
  };
  for (const MatchCase& c : cases) {
    const std::optional<DosPattern> pattern = parse_pattern(c.pattern);
    const std::optional<DosName> name = dos_name_of(c.host_name);
    ASSERT_TRUE(pattern) << c.pattern;
    ASSERT_TRUE(name) << c.host_name;
    EXPECT_EQ(matches(*pattern, *name), c.matches) << c.pattern << " ~ " << c.host_name;
  }
}

TEST(DosNameTest, PatternsDosRefuses) {
  for (const char* typed : {"", ".txt", "a.b.c", "a\"b", "a+b", "a|b", "a<b", "\x01"})
    EXPECT_FALSE(parse_pattern(typed)) << typed;
  EXPECT_TRUE(parse_pattern("*.*")->matches_everything());
  EXPECT_FALSE(parse_pattern("*.dat")->matches_everything());
  EXPECT_FALSE(parse_pattern("user.txt")->has_wildcards());
}

struct RenameCase {
  const char* source;
  const char* target;
  const char* result;  // nullptr: no name
};

TEST(DosNameTest, RenamedNamesTakeTheSourcesLetterCase) {
  const RenameCase cases[] = {
      {"USER.TXT", "user.bak", "USER.BAK"},  // an upper-case game stays upper case
      {"USER.BAK", "user.txt", "USER.TXT"},  // and comes back as it was
      {"user.txt", "user.bak", "user.bak"},
      {"user.tmp", "USER.TXT", "user.txt"},  // a lower-case one stays lower case
      {"PARAM.DAT", "param.bak", "PARAM.BAK"},
      {"User.Txt", "user.bak", "user.bak"},  // mixed: the letters as they come
      {"User.Txt", "*.bak", "User.bak"},
      {"1234.567", "abc.def", "abc.def"},     // no letters to follow
      {"score1.dat", "*.bak", "score1.bak"},  // '?' and '*' take the source's characters
      {"SCORE1.DAT", "*.bak", "SCORE1.BAK"},
      {"user.txt", "?.tmp", "u.tmp"},
      {"user.txt", "*.", "user"},  // no extension
      {"user.txt", "a??z.*", "asez.txt"},
      {"ab.txt", "??????.txt", "ab.txt"},  // the source's padding adds nothing
  };
  for (const RenameCase& c : cases) {
    const std::optional<DosName> source = dos_name_of(c.source);
    const std::optional<DosPattern> target = parse_pattern(c.target);
    ASSERT_TRUE(source && target) << c.source << " " << c.target;
    const std::optional<std::string> result = renamed_host_name(*source, *target);
    if (c.result == nullptr) {
      EXPECT_FALSE(result) << c.source << " " << c.target;
    } else {
      EXPECT_EQ(result.value_or("(none)"), c.result) << c.source << " " << c.target;
    }
  }
}

}  // namespace
}  // namespace vballs::shell
