/*
 * Lays out the checkbook's six data files and ties the record structs to those layouts. Each
 * declaration gives names, record length, fields by offset and size, and keys; the record
 * constructors then pick fields by position and bind them to a buffer. Field order is therefore
 * shared: moving a field means changing both the key lists and the constructor. The variables
 * shared by the program are laid out by hand in the same way, over one block of storage.
 */
#include "data/checkbook_files.h"

namespace bramble {

using namespace type_code;
using key_flag::kDuplicates;
using key_flag::kNoCase;
constexpr uint16_t kCreateReuse = file_attr::kCreate | file_attr::kReuse;

// The one declaration without kCreate and without keys. Its fields are still listed, since
// DefRecord binds them; they fill the record exactly: 45 + 2 + 1 = 48.
const FileDecl kZephDef{
    "ZEPHDEF.DAT", "ZEPHDEF", "DEF", 48, file_attr::kReuse, /*declares_fields=*/false,
    {{"DEF:TITLE", kString, 0, 45}, {"DEF:RESERVED", kShort, 45, 2}, {"DEF:COLOR_MODE", kString, 47, 1}},
    {}};

// The length must equal the end of the last field, here 37 + 2 = 39. A decimal of 5, 2 takes 4
// bytes and one of 5, 0 takes 3. Key parts number the fields from 1, so {5} is SYS:ORDER_LIST.
const FileDecl kZephSys{"ZEPHSYS.DAT", "ZEPHSYS", "SYS", 39, kCreateReuse, true,
                        {
                            {"SYS:ACCOUNT_NO", kString, 0, 10},
                            {"SYS:BANK", kString, 10, 20},
                            {"SYS:BALANCE", kDecimal, 30, 4, 5, 2},
                            {"SYS:NEXT_CHK_NO", kDecimal, 34, 3, 5, 0},
                            {"SYS:ORDER_LIST", kShort, 37, 2},
                        },
                        {
                            {"SYS:ACCOUNT_KEY", kNoCase, {1}},
                            {"SYS:ORD_LIST_KEY", kNoCase, {5}},
                        }};

// Every key begins with the account number, which keeps one account's transactions together. {1,
// 5, 2, 4} then sorts by cancel mark, date and check number. Transactions may agree in all of
// these, hence kDuplicates on each key.
const FileDecl kZephTran{"ZEPHTRAN.DAT", "ZEPHTRAN", "TRA", 68, kCreateReuse, true,
                         {
                             {"TRA:ACCOUNT_NO", kString, 0, 10},
                             {"TRA:DATE", kLong, 10, 4},
                             {"TRA:DEP_WITH", kString, 14, 1},
                             {"TRA:CHECK_NO", kString, 15, 4},
                             {"TRA:CANCEL", kString, 19, 1},
                             {"TRA:PAYEE_NO", kShort, 20, 2},
                             {"TRA:AMOUNT", kDecimal, 22, 4, 5, 2},
                             {"TRA:ACCNT_NO", kShort, 26, 2},
                             {"TRA:COMMENT", kString, 28, 40},
                         },
                         {
                             {"TRA:DATE_KEY", kDuplicates | kNoCase, {1, 2, 4}},
                             {"TRA:CHECK_NO_KEY", kDuplicates | kNoCase, {1, 5, 2, 4}},
                             {"TRA:PAYEE_KEY", kDuplicates | kNoCase, {1, 6, 2, 4}},
                         }};

// Transactions hold only the payee's number, and PAYEE_NO_KEY leads from it to the name. The
// number is a two-byte short in both files and must stay alike.
const FileDecl kZephPay{"ZEPHPAY.DAT", "ZEPHPAY", "PAY", 99, kCreateReuse, true,
                        {
                            {"PAY:PAYEE_NO", kShort, 0, 2},
                            {"PAY:PAYEE", kString, 2, 30},
                            {"PAY:ADDRESS1", kString, 32, 25},
                            {"PAY:ADDRESS2", kString, 57, 20},
                            {"PAY:CITY", kString, 77, 15},
                            {"PAY:STATE", kString, 92, 2},
                            {"PAY:ZIP", kString, 94, 5},
                        },
                        {
                            {"PAY:PAYEE_KEY", kNoCase, {2}},
                            {"PAY:PAYEE_NO_KEY", kNoCase, {1}},
                        }};

// ACN:ACCOUNT_NO is the spending account that TRA:ACCNT_NO refers to, not the ten-character bank
// account in TRA:ACCOUNT_NO.
const FileDecl kZephAcnt{"ZEPHACNT.DAT", "ZEPHACNT", "ACN", 17, kCreateReuse, true,
                         {
                             {"ACN:ACCOUNT_NO", kShort, 0, 2},
                             {"ACN:ACCOUNT", kString, 2, 15},
                         },
                         {
                             {"ACN:ACCOUNT_KEY", kNoCase, {2}},
                             {"ACN:ACCNT_NO_KEY", kNoCase, {1}},
                         }};

// The fields have the types and sizes of their namesakes in the transaction file, at other
// offsets. The only key is a single character, so many records can share a value.
const FileDecl kZephStdt{"ZEPHSTDT.DAT", "ZEPHSTDT", "STD", 49, kCreateReuse, true,
                         {
                             {"STD:DEP_WITH", kString, 0, 1},
                             {"STD:PAYEE_NO", kShort, 1, 2},
                             {"STD:AMOUNT", kDecimal, 3, 4, 5, 2},
                             {"STD:ACCNT_NO", kShort, 7, 2},
                             {"STD:COMMENT", kString, 9, 40},
                         },
                         {
                             {"STD:DEP_WITH_KEY", kDuplicates | kNoCase, {1}},
                         }};

// The array holds pointers to the declarations above and lives until the program ends, so callers
// may keep the reference. A new file needs the size changed in the return type too.
const std::array<const FileDecl*, 6>& CheckbookFiles() {
  static const std::array<const FileDecl*, 6> files = {&kZephDef,  &kZephSys,  &kZephTran,
                                                       &kZephPay, &kZephAcnt, &kZephStdt};
  return files;
}

namespace {
// Here i counts from 0, while the key lists count from 1: TRA:CHECK_NO is 3 here and 4 in a key.
Field Bind(const FileDecl& decl, size_t i, uint8_t* buf) { return Field(decl.fields[i].Bind(buf)); }
}  // namespace

DefRecord::DefRecord(uint8_t* b)
    : TITLE(Bind(kZephDef, 0, b)), RESERVED(Bind(kZephDef, 1, b)), COLOR_MODE(Bind(kZephDef, 2, b)) {}

SysRecord::SysRecord(uint8_t* b)
    : ACCOUNT_NO(Bind(kZephSys, 0, b)), BANK(Bind(kZephSys, 1, b)), BALANCE(Bind(kZephSys, 2, b)),
      NEXT_CHK_NO(Bind(kZephSys, 3, b)), ORDER_LIST(Bind(kZephSys, 4, b)) {}

// A wrong index would still compile, as Bind returns a Field whatever the type, so these must
// follow kZephTran's order exactly.
TraRecord::TraRecord(uint8_t* b)
    : ACCOUNT_NO(Bind(kZephTran, 0, b)), DATE(Bind(kZephTran, 1, b)), DEP_WITH(Bind(kZephTran, 2, b)),
      CHECK_NO(Bind(kZephTran, 3, b)), CANCEL(Bind(kZephTran, 4, b)), PAYEE_NO(Bind(kZephTran, 5, b)),
      AMOUNT(Bind(kZephTran, 6, b)), ACCNT_NO(Bind(kZephTran, 7, b)), COMMENT(Bind(kZephTran, 8, b)) {}

PayRecord::PayRecord(uint8_t* b)
    : PAYEE_NO(Bind(kZephPay, 0, b)), PAYEE(Bind(kZephPay, 1, b)), ADDRESS1(Bind(kZephPay, 2, b)),
      ADDRESS2(Bind(kZephPay, 3, b)), CITY(Bind(kZephPay, 4, b)), STATE(Bind(kZephPay, 5, b)),
      ZIP(Bind(kZephPay, 6, b)) {}

AcnRecord::AcnRecord(uint8_t* b) : ACCOUNT_NO(Bind(kZephAcnt, 0, b)), ACCOUNT(Bind(kZephAcnt, 1, b)) {}

StdRecord::StdRecord(uint8_t* b)
    : DEP_WITH(Bind(kZephStdt, 0, b)), PAYEE_NO(Bind(kZephStdt, 1, b)), AMOUNT(Bind(kZephStdt, 2, b)),
      ACCNT_NO(Bind(kZephStdt, 3, b)), COMMENT(Bind(kZephStdt, 4, b)) {}

// The variables lie end to end, each offset being the previous one plus its size: the string at 2
// takes 30 bytes, so WORK_DATE starts at 32. The last long ends at 90, which storage_ must hold.
// Widening one variable shifts all that follow.
SharedVariables::SharedVariables()
    : ACTION(VarRef::Short(&storage_[0])),
      MESSAGE(VarRef::String(&storage_[2], 30)),
      WORK_DATE(VarRef::Long(&storage_[32])),
      REPORT_DEVICE(VarRef::String(&storage_[36], 40)),
      SEL_PAYEE_NO(VarRef::Decimal(&storage_[76], 5, 0)),
      SEL_ACCNT_NO(VarRef::Decimal(&storage_[79], 5, 0)),
      BEGIN_DATE(VarRef::Long(&storage_[82])),
      END_DATE(VarRef::Long(&storage_[86])) {
  // Only the two strings are assigned here; the numbers and dates keep what storage_ starts with.
  MESSAGE = "";
  REPORT_DEVICE = "";
}

}  // namespace bramble
