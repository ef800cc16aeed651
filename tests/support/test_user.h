#pragma once

// An ordinary user made for a test with useradd(8), with a group of its
// own, and removed with userdel(8) when the test ends: a player who owns the
// game's files. Only root can make one.

#include <sys/types.h>

#include <string>

namespace vballs::test_support {

class TestUser {
 public:
  TestUser();
  ~TestUser();
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  // False, with the reason in failure(), when no user could be made.
  bool made() const { return made_; }
  const std::string& failure() const { return failure_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

 private:
  bool made_ = false;
  std::string failure_;
  std::string name_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// Runs as `user` from here on (its group, no others): for a child process.
bool become(uid_t user, gid_t group);

}  // namespace vballs::test_support
