#ifndef BRAMBLE_APP_REPORTS_H_
#define BRAMBLE_APP_REPORTS_H_

// The four transaction reports of the report menu (see report_run.h):
//
//   RPT_TRANS     every transaction of a bank account   (SEL_ACCOUNT)
//   RPT_TRA_PAY   one payee's, between two dates        (SEL_PAYEE)
//   RPT_TRA_ACN   one spending account's, between dates (SEL_ACCNT)
//   RPT_TRA_DATE  those between two dates               (SEL_DATES)

#include "app/program.h"

namespace bramble {

void RPT_TRANS(Program& p);
void RPT_TRA_PAY(Program& p);
void RPT_TRA_ACN(Program& p);
void RPT_TRA_DATE(Program& p);

}  // namespace bramble

#endif  // BRAMBLE_APP_REPORTS_H_
