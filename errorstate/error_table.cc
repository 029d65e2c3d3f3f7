/*
 * Turns error codes into texts. Codes 1 to 67 come from a constant table, 0 gives an empty text,
 * and err::kStoredText hands back the text that the caller supplied. ErrorText and HaltMessage
 * take the same steps and differ only in their answer to an unknown code.
 */
#include "errorstate/error_table.h"

namespace bramble {
namespace {

// Texts of codes 1 to 67, in order.
constexpr const char* kTexts[] = {
    "INVALID FUNCTION NUMBER",  // 1
    "FILE NOT FOUND",  // 2
    "PATH NOT FOUND",  // 3
    "TOO MANY OPEN FILES",  // 4
    "ACCESS DENIED",  // 5
    "INVALID HANDLE",  // 6
    "MEMORY CORRUPTED",  // 7
    "INSUFFICIENT MEMORY",  // 8
    "INVALID MEMORY BLOCK ADDRESS",  // 9
    "INVALID ENVIRONMENT",  // 10
    "INVALID FORMAT",  // 11
    "INVALID ACCESS CODE",  // 12
    "INVALID DATA",  // 13
    "UNKNOWN DOS ERROR",  // 14
    "INVALID DRIVE",  // 15
    "CAN'T DELETE CURRENT DIRECTORY",  // 16
    "NOT SAME DEVICE",  // 17
    "NO MORE FILES",  // 18
    "MODULE NOT FOUND",  // 19
    "PROCEDURE OR FUNCTION NOT FOUND",  // 20
    "SUBSCRIPT OUT OF RANGE",  // 21
    "INCORRECT NUMBER OF PARAMETERS",  // 22
    "DEFINED AS FUNCTION IN BINARY MODULE",  // 23
    "DEFINED AS PROCEDURE IN BINARY MODULE",  // 24
    "EXTERNAL PARAMETER NOT PASSED",  // 25
    "FLOATING POINT EXCEPTION ERROR",  // 26
    "DATA FILE DOES NOT MATCH PROGRAM",  // 27
    "",  // 28
    "RETURN LOCATION WOULD BE OVERLAID",  // 29
    "ENTRY NOT FOUND",  // 30
    "ENTRY NOT AVAILABLE",  // 31
    "FILE IS ALREADY LOCKED",  // 32
    "RECORD NOT AVAILABLE",  // 33
    "END OF FILE",  // 34
    "RECORD NOT FOUND",  // 35
    "INVALID DATA FILE",  // 36
    "FILE NOT OPEN",  // 37
    "INVALID KEY FILE",  // 38
    "TOO MANY KEYS",  // 39
    "CREATES DUPLICATE KEY",  // 40
    "MODULE NOT COMPILED WITH CURRENT GLOBAL DATA",  // 41
    "INVALID KEY DECLARATION",  // 42
    "RECORD IS ALREADY HELD",  // 43
    "INVALID VESPRAN PROGRAM",  // 44
    "INVALID FILENAME",  // 45
    "KEY FILE MUST BE REBUILT",  // 46
    "INVALID RECORD DECLARATION",  // 47
    ".SYM FILE NOT FOUND",  // 48
    "UNABLE TO LOG TRANSACTION",  // 49
    "MISSING RETURN",  // 50
    "FILE ALREADY OPEN",  // 51
    " HAS COMPILE ERRORS",  // 52
    "INVALID VESPRAN FILE",  // 53
    "NO CREATE ATTRIBUTE",  // 54
    "FILE MUST BE SHARED",  // 55
    "KEY AND FILE MISMATCH",  // 56
    "EXTERNAL PARAMETER TYPE MISMATCH",  // 57
    "NO OPEN SCREEN",  // 58
    "LOGOUT ALREADY ACTIVE",  // 59
    "INVALID MEMO FILE",  // 60
    "EXTERNAL PARAMETER EXPECTED",  // 61
    "ASK/ACCEPT IN IDLE PROCEDURE",  // 62
    "EXCLUSIVE ACCESS REQUIRED",  // 63
    "SHARING VIOLATION",  // 64
    "UNABLE TO ROLLBACK TRANSACTION",  // 65
    "INVALID FILE EXTENSION",  // 66
    "FILE OPENED READ-ONLY",  // 67
};

}  // namespace

const char* ErrorTableText(int code) {
  // Code n sits at index n - 1, so 67 reads the last entry and 68 gives null. The limit must grow
  // together with the table, and a text put in the middle would shift every later code.
  if (code < 1 || code > 67) return nullptr;
  return kTexts[code - 1];
}

std::string_view ErrorText(int code, std::string_view stored_text) {
  if (code == 0) return "";
  // The returned view refers to the caller's characters and holds no copy, so it is valid only as
  // long as they are. Table texts last for the whole run.
  if (code == err::kStoredText) return stored_text;
  // Only a null pointer leads to the fallback. Code 28 has an empty text, which is not null, so it
  // returns empty.
  if (const char* text = ErrorTableText(code)) return text;
  return "UNKNOWN ERROR";
}

std::string_view HaltMessage(int code, std::string_view stored_text) {
  if (code == 0) return "";
  if (code == err::kStoredText) return stored_text;
  if (const char* text = ErrorTableText(code)) return text;
  // Reached by negative codes and those above 67, apart from err::kStoredText if it lies there.
  return "** INTERNAL ERROR **";
}

}  // namespace bramble
