#ifndef BRAMBLE_PLATFORM_IO_ERROR_TEXT_H_
#define BRAMBLE_PLATFORM_IO_ERROR_TEXT_H_

// The system's own words for a failed file call, for messages to the user
// ("no space left on device", "permission denied"), where the DOS error
// number would tell a user of this system nothing.

#include <string>

#include "platform/file_system.h"

namespace bramble {

// The reason of the failure, in lower case: the text of its errno when
// the file system recorded one, else the reason its DOS numbers stand for
// (as a fake file system reports them). A sharing conflict reads "in use
// by another program".
std::string IoErrorText(const IoError& e);

// The failure is one the user can put right outside the program: a full
// disk, a read-only medium, a file or directory the user may not write,
// a file that another program holds.
bool UserCanFix(const IoError& e);

}  // namespace bramble

#endif  // BRAMBLE_PLATFORM_IO_ERROR_TEXT_H_
