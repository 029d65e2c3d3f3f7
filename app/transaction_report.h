#ifndef BRAMBLE_APP_TRANSACTION_REPORT_H_
#define BRAMBLE_APP_TRANSACTION_REPORT_H_

// The page layout that the four transaction reports share, as the report
// engine writes it (columns from 1; 51 body lines a page):
//
//   header, 7 lines   "Transaction Report" at column 31; "Account No:" at
//                     13 with the account (10) at 26, "Bank:" at 41 with
//                     the bank (20) at 48; the report date (8) at 35; an
//                     empty line; the column headings and their dashes;
//                     an empty line
//   detail, 1 line    date 1-8, check number 11-14, payee 18-47, amount
//                     50-58, cancel flag 61, spending account 65-79
//   total, 2 lines    an empty line, then "Total:" at 42 and the total at
//                     50-58
//   footer            the line ended and a form feed
//
// Lines are written CR, text, LF; the header ends CR CR, a detail LF CR
// CR, the footer LF CR FF CR CR. Dates show as 12/23/26, amounts with two
// decimals and a leading minus in nine places.

#include "runtime/report_detail.h"

namespace bramble {

// Fields of the header, the detail and the total line, by number.
namespace report_field {
inline constexpr size_t kAccount = 0, kBank = 1, kReportDate = 2;  // header
inline constexpr size_t kDate = 0, kCheckNo = 1, kPayee = 2, kAmount = 3, kCancel = 4, kCategory = 5;
inline constexpr size_t kTotal = 0;  // total line
}  // namespace report_field

const ReportDecl& TransactionReport();  // page length, header and footer
const DetailDecl& TransactionLine();
const DetailDecl& TotalLines();

}  // namespace bramble

#endif  // BRAMBLE_APP_TRANSACTION_REPORT_H_
