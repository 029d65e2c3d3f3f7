/*
 * Reduces an IoError to a single errno, from which both the message text and the answer to whether
 * the user can fix it are drawn, so the two agree.
 */
#include "platform/io_error_text.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace bramble {
namespace {

// The errno a DOS error stands for, for a file system that kept none.
int ErrnoOf(const IoError& e) {
  if (e.sys_errno != 0) return e.sys_errno;
  // The extended number goes first because it says more: a full disk has basic code 14, which
  // alone would end as EIO.
  switch (e.extended) {
    case dos::kDiskFull: return ENOSPC;
    case dos::kWriteProtected: return EROFS;
    case dos::kNotReady: return ENXIO;
    case dos::kWriteFault:
    case dos::kReadFault:
    case dos::kGeneralFailure: return EIO;
    default: break;
  }
  switch (e.dos) {
    case dos::kFileNotFound:
    case dos::kPathNotFound: return ENOENT;
    case dos::kTooManyOpenFiles: return EMFILE;
    case dos::kAccessDenied: return EACCES;
    case dos::kInvalidHandle: return EBADF;
    case dos::kInsufficientMemory: return ENOMEM;
    case dos::kNotSameDevice: return EXDEV;
    case dos::kFileExists: return EEXIST;
    default: return EIO;
  }
}

}  // namespace

std::string IoErrorText(const IoError& e) {
  // Tested before the errno, since basic code 5 alone would read as a permission problem.
  if (e.extended == dos::kSharingViolation) return "in use by another program";
  std::string text = std::strerror(ErrnoOf(e));
  // tolower is undefined for negative char values, hence the cast.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

bool UserCanFix(const IoError& e) {
  if (e.extended == dos::kSharingViolation) return true;
  switch (ErrnoOf(e)) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EROFS:
    case EACCES:
    case EPERM: return true;
    default: return false;
  }
}

}  // namespace bramble
