/*
 * Ties the checkbook's files, record views and key references together over one file engine. C++
 * initialises members in the order the class declares them, so each DataFile exists before the
 * record laid over its buffer and the keys taken from it; declaring a file below those would break
 * this.
 */
#include "app/checkbook.h"

namespace bramble {
namespace {

// An empty dir gives the bare name, as a leading slash would mean the root; "data" and "ZEPHTEMP"
// give "data/ZEPHTEMP".
std::string In(const std::string& dir, std::string_view name) {
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

}  // namespace

Checkbook::Checkbook(FileEngine& e, const std::string& dir)
    : engine(e),
      log_path(In(dir, "ZEPHTEMP")),
      DEF_FILE(kZephDef, In(dir, kZephDef.name)),
      SYS_FILE(kZephSys, In(dir, kZephSys.name)),
      TRA_FILE(kZephTran, In(dir, kZephTran.name)),
      PAY_FILE(kZephPay, In(dir, kZephPay.name)),
      ACN_FILE(kZephAcnt, In(dir, kZephAcnt.name)),
      STD_FILE(kZephStdt, In(dir, kZephStdt.name)),
      DEF(DEF_FILE.record()),
      SYS(SYS_FILE.record()),
      TRA(TRA_FILE.record()),
      PAY(PAY_FILE.record()),
      ACN(ACN_FILE.record()),
      STD(STD_FILE.record()),
      SYS_ACCOUNT_KEY(SYS_FILE.key(key_no::kSysAccount)),
      SYS_ORD_LIST_KEY(SYS_FILE.key(key_no::kSysOrdList)),
      TRA_DATE_KEY(TRA_FILE.key(key_no::kTraDate)),
      TRA_CHECK_NO_KEY(TRA_FILE.key(key_no::kTraCheckNo)),
      TRA_PAYEE_KEY(TRA_FILE.key(key_no::kTraPayee)),
      PAY_PAYEE_KEY(PAY_FILE.key(key_no::kPayPayee)),
      PAY_PAYEE_NO_KEY(PAY_FILE.key(key_no::kPayPayeeNo)),
      ACN_ACCOUNT_KEY(ACN_FILE.key(key_no::kAcnAccount)),
      ACN_ACCNT_NO_KEY(ACN_FILE.key(key_no::kAcnAccntNo)),
      STD_DEP_WITH_KEY(STD_FILE.key(key_no::kStdDepWith)) {}

}  // namespace bramble
