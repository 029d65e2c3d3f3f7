#ifndef BRAMBLE_APP_CHECKBOOK_H_
#define BRAMBLE_APP_CHECKBOOK_H_

// The checkbook's global data: its six files with their record buffers and
// keys, and the shared variables of the procedures (ACTION, MESSAGE,
// WORK_DATE ...). One object per run; tests make their own.

#include <array>
#include <string>

#include "data/checkbook_files.h"
#include "fileengine/data_file.h"
#include "fileengine/file_engine.h"

namespace bramble {

class Checkbook : public SharedVariables {
 public:
  // dir: the data directory ("" for the current directory).
  Checkbook(FileEngine& engine, const std::string& dir = "");

  FileEngine& engine;
  // The journal of the logged updates (ZEPHTEMP) in the data directory.
  const std::string log_path;

  DataFile DEF_FILE, SYS_FILE, TRA_FILE, PAY_FILE, ACN_FILE, STD_FILE;
  DefRecord DEF;
  SysRecord SYS;
  TraRecord TRA;
  PayRecord PAY;
  AcnRecord ACN;
  StdRecord STD;

  Key& SYS_ACCOUNT_KEY;
  Key& SYS_ORD_LIST_KEY;
  Key& TRA_DATE_KEY;
  Key& TRA_CHECK_NO_KEY;
  Key& TRA_PAYEE_KEY;
  Key& PAY_PAYEE_KEY;
  Key& PAY_PAYEE_NO_KEY;
  Key& ACN_ACCOUNT_KEY;
  Key& ACN_ACCNT_NO_KEY;
  Key& STD_DEP_WITH_KEY;

  // The six files in the order start-up opens them.
  std::array<DataFile*, 6> files() {
    return {&DEF_FILE, &SYS_FILE, &TRA_FILE, &PAY_FILE, &ACN_FILE, &STD_FILE};
  }
};

}  // namespace bramble

#endif  // BRAMBLE_APP_CHECKBOOK_H_
