#pragma once

// Someone else on the machine, for a test of a game directory that others
// may write: a user (with a group of its own) made with useradd for the
// test and removed with userdel when it ends. Only root may make one.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_user.h"

namespace vballs::faults {

class SecondUser {
 public:
  SecondUser();
  SecondUser(const SecondUser&) = delete;
  SecondUser& operator=(const SecondUser&) = delete;

  // Empty when the user was made, else why not (for the test's skip).
  const std::string& why_not() const { return why_not_; }
  const std::string& name() const { return user_.name(); }
  uid_t uid() const { return user_.uid(); }
  gid_t gid() const { return user_.gid(); }

  // Runs `body` in a forked child as this user, in its own group alone;
  // the child's exit code, -1 when it did not exit or could not become
  // the user.
  int run_as(const std::function<int()>& body) const;

  // The paths among `paths` that this user can open and read and that hold
  // `secret`, one a line; links are followed, as they would be for it.
  std::string reads_secret_in(const std::vector<std::string>& paths, std::string_view secret) const;

 private:
  test_support::TestUser user_;
  std::string why_not_;
};

}  // namespace vballs::faults
