/*
 * Each procedure starts one transaction report by handing RunReport a constant kind, built on its
 * first call; any member pointers in it name fields, not values, so the selected number can be set
 * later.
 */
#include "app/reports.h"

#include "app/report_run.h"
#include "app/selection_windows.h"

namespace bramble {

void RPT_TRANS(Program& p) {
  static const ReportKind kind{SEL_ACCOUNT};
  RunReport(p, kind);
}

void RPT_TRA_PAY(Program& p) {
  static const ReportKind kind{SEL_PAYEE, &TraRecord::PAYEE_NO, &SharedVariables::SEL_PAYEE_NO, true};
  RunReport(p, kind);
}

void RPT_TRA_ACN(Program& p) {
  static const ReportKind kind{SEL_ACCNT, &TraRecord::ACCNT_NO, &SharedVariables::SEL_ACCNT_NO, true};
  RunReport(p, kind);
}

void RPT_TRA_DATE(Program& p) {
  static const ReportKind kind{SEL_DATES, nullptr, nullptr, true};
  RunReport(p, kind);
}

}  // namespace bramble
