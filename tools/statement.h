#ifndef BRAMBLE_TOOLS_STATEMENT_H_
#define BRAMBLE_TOOLS_STATEMENT_H_

// A bank statement as read from the bank's file (OFX/QFX or CSV): its
// lines in the order the file has them, each with what an import needs.

#include <cstdint>
#include <string>
#include <vector>

namespace bramble {

struct StatementLine {
  std::string where;         // "line 7" (CSV) or "transaction 3" (OFX), for messages
  int32_t date = 0;          // day number
  int64_t amount_cents = 0;  // below 0 money out of the account, above 0 money in
  std::string check_no;      // the check number's digits without leading zeros; empty when none
  std::string description;   // UTF-8: the payee or what the bank says of the line
  std::string memo;          // UTF-8: more words of the bank's, may be empty
  std::string fitid;         // OFX: the bank's own id of the line; empty when none
};

struct Statement {
  std::vector<StatementLine> lines;
};

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_STATEMENT_H_
