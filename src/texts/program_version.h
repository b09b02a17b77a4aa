// What `kelvara --version` prints: the program, its build, where it finds its
// data, and the libraries it runs with as they report themselves at run time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct LibraryVersion {
  std::string name;
  std::string version;
};

// The versions of the loaded libraries, not the headers built against.
std::vector<LibraryVersion> LibraryVersions();

std::string VersionText();

// The program's version, as "2.0.0". Run records carry it; records of another
// version are not merged.
std::string_view ProgramVersion();
// The version and the commit it was built from, as "2.0.0-abc1234".
std::string_view ProgramBuild();

}  // namespace kv
