#ifndef BRAMBLE_PLATFORM_INSTALL_LOCATION_H_
#define BRAMBLE_PLATFORM_INSTALL_LOCATION_H_

// Where the running program was installed, so that it finds the files
// installed beside it whatever prefix the installation was given.

#include <string>

namespace bramble {

// The folder of the running program's executable (symbolic links
// followed), "" when the system does not tell it.
std::string ExecutableDirectory();

// A folder given relative to the executable's folder (as
// "../share/bramblestock"), made absolute; an absolute one as it is; ""
// when the executable's folder is unknown.
std::string BesideExecutable(const std::string& relative);

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_INSTALL_LOCATION_H_
