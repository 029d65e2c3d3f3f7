#ifndef BRAMBLE_ERRORSTATE_ERROR_TABLE_H_
#define BRAMBLE_ERRORSTATE_ERROR_TABLE_H_

// The run time's error numbers and their texts. Codes 1-18 are DOS error
// numbers, 19-67 run-time errors, 999 an error whose text the failing
// operation stores, 1000 and above internal failures (which always halt).

#include <string_view>

namespace bramble {

namespace err {
inline constexpr int kNone = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInsufficientMemory = 8;
inline constexpr int kFloatingPoint = 26;
inline constexpr int kDataFileMismatch = 27;
inline constexpr int kEntryNotFound = 30;
inline constexpr int kEntryNotAvailable = 31;
inline constexpr int kRecordNotAvailable = 33;
inline constexpr int kRecordNotFound = 35;
inline constexpr int kInvalidDataFile = 36;
inline constexpr int kFileNotOpen = 37;
inline constexpr int kInvalidKeyFile = 38;
inline constexpr int kDuplicateKey = 40;
inline constexpr int kInvalidKeyDeclaration = 42;
inline constexpr int kInvalidFilename = 45;
inline constexpr int kKeyFileMustBeRebuilt = 46;
inline constexpr int kInvalidRecordDeclaration = 47;
inline constexpr int kUnableToLog = 49;
inline constexpr int kFileAlreadyOpen = 51;
inline constexpr int kNoCreateAttribute = 54;
inline constexpr int kKeyFileMismatch = 56;
inline constexpr int kNoOpenScreen = 58;
inline constexpr int kLogoutAlreadyActive = 59;
inline constexpr int kAskInIdle = 62;
inline constexpr int kExclusiveAccessRequired = 63;
inline constexpr int kSharingViolation = 64;
inline constexpr int kUnableToRollback = 65;
inline constexpr int kInvalidFileExtension = 66;
inline constexpr int kFileOpenedReadOnly = 67;
inline constexpr int kStoredText = 999;
inline constexpr int kOperandAccess = 1000;
inline constexpr int kOperandAccess2 = 1001;
inline constexpr int kScreenStackEmpty = 1008;
inline constexpr int kInvalidStackOperand = 1011;
}  // namespace err

// The table text of codes 1 to 67 (code 28 has an empty text); nullptr for
// any other code.
const char* ErrorTableText(int code);

// The text ERROR gives for a code: "" for 0, the table text for 1-67,
// stored_text for 999, "UNKNOWN ERROR" otherwise.
std::string_view ErrorText(int code, std::string_view stored_text = {});

// The message a halt report shows: the table text for 0-67, stored_text
// for 999, "** INTERNAL ERROR **" otherwise.
std::string_view HaltMessage(int code, std::string_view stored_text = {});

}  // namespace bramble

#endif  // BRAMBLE_ERRORSTATE_ERROR_TABLE_H_
