#pragma once

// The ten command lines of a run of vballs, in their order: what the
// interpreter is given between the settings' rewrite and their return.

#include <array>

namespace vballs::test_support {

inline constexpr std::array<const char*, 10> kRoad{
    "rename user.txt user.bak",
    "rename user.tmp user.txt",
    "rename param.dat param.bak",
    "attrib +r score*.dat",
    "loadhigh vortano.exe",
    "attrib -r score*.dat",
    "erase user.txt",
    "rename user.bak user.txt",
    "erase param.dat",
    "rename param.bak param.dat",
};

}  // namespace vballs::test_support
