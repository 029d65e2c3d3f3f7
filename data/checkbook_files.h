#ifndef BRAMBLE_DATA_CHECKBOOK_FILES_H_
#define BRAMBLE_DATA_CHECKBOOK_FILES_H_

// The checkbook's six data files, their fields and keys, and the shared
// variables of the procedures.
//
//   file          prefix  holds                       record  keys  created
//   ZEPHDEF.DAT   DEF     the settings record          48      0     never
//   ZEPHSYS.DAT   SYS     bank accounts                39      2     yes
//   ZEPHTRAN.DAT  TRA     checks, withdrawals, deposits 68     3     yes
//   ZEPHPAY.DAT   PAY     payees                       99      2     yes
//   ZEPHACNT.DAT  ACN     spending accounts            17      2     yes
//   ZEPHSTDT.DAT  STD     standard transactions        49      1     yes
//
// Every key folds letters to upper case; the transaction keys and the
// standard-transaction key allow duplicate values.

#include <array>
#include <cstdint>

#include "data/dictionary.h"
#include "data/field.h"

namespace bramble {

extern const FileDecl kZephDef;
extern const FileDecl kZephSys;
extern const FileDecl kZephTran;
extern const FileDecl kZephPay;
extern const FileDecl kZephAcnt;
extern const FileDecl kZephStdt;

// The six files in the order in which start-up opens them.
const std::array<const FileDecl*, 6>& CheckbookFiles();

// Typed views of the record buffers; each binds its fields to a buffer of
// the file's record length that the caller owns.
struct DefRecord {
  explicit DefRecord(uint8_t* buf);
  Field TITLE, RESERVED, COLOR_MODE;
};

struct SysRecord {
  explicit SysRecord(uint8_t* buf);
  Field ACCOUNT_NO, BANK, BALANCE, NEXT_CHK_NO, ORDER_LIST;
};

struct TraRecord {
  explicit TraRecord(uint8_t* buf);
  Field ACCOUNT_NO, DATE, DEP_WITH, CHECK_NO, CANCEL, PAYEE_NO, AMOUNT, ACCNT_NO, COMMENT;
};

struct PayRecord {
  explicit PayRecord(uint8_t* buf);
  Field PAYEE_NO, PAYEE, ADDRESS1, ADDRESS2, CITY, STATE, ZIP;
};

struct AcnRecord {
  explicit AcnRecord(uint8_t* buf);
  Field ACCOUNT_NO, ACCOUNT;
};

struct StdRecord {
  explicit StdRecord(uint8_t* buf);
  Field DEP_WITH, PAYEE_NO, AMOUNT, ACCNT_NO, COMMENT;
};

// Key numbers within their files (from 1).
namespace key_no {
inline constexpr int kSysAccount = 1, kSysOrdList = 2;
inline constexpr int kTraDate = 1, kTraCheckNo = 2, kTraPayee = 3;
inline constexpr int kPayPayee = 1, kPayPayeeNo = 2;
inline constexpr int kAcnAccount = 1, kAcnAccntNo = 2;
inline constexpr int kStdDepWith = 1;
}  // namespace key_no

// The procedures' shared variables; all start at zero or blank.
class SharedVariables {
  std::array<uint8_t, 2 + 30 + 4 + 40 + 3 + 3 + 4 + 4> storage_{};

 public:
  SharedVariables();
  SharedVariables(const SharedVariables&) = delete;
  SharedVariables& operator=(const SharedVariables&) = delete;

  Field ACTION;         // SHORT: 1 add, 2 change, 3 delete, 4 select; 0 done
  Field MESSAGE;        // STRING(30): the forms' message line
  Field WORK_DATE;      // LONG: default date of a new transaction
  Field REPORT_DEVICE;  // STRING(40): output device or file of reports
  Field SEL_PAYEE_NO;   // DECIMAL(5): payee chosen for the payee report
  Field SEL_ACCNT_NO;   // DECIMAL(5): account chosen for the account report
  Field BEGIN_DATE;     // LONG: first date of a report's range
  Field END_DATE;       // LONG: last date of a report's range; cut-off date
};

}  // namespace bramble

#endif  // BRAMBLE_DATA_CHECKBOOK_FILES_H_
