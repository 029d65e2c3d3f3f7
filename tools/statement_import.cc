/*
 * Turns statement lines into transactions and new payees of one bank account and saves them as a
 * single batch. Importer first decides on each line in statement order, comparing it with earlier
 * lines and with the register, then numbers the new payees and builds the records, and only then
 * saves or, in a dry run, plans the batch. Lookups go through the record buffers of the
 * checkbook's files, so a record is copied out before its buffer is used again. The caches for
 * payees, dates and lines seen carry state from one decision to the next, so an Importer serves
 * one run.
 */
#include "tools/statement_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "app/checkbook.h"
#include "app/transaction_save.h"
#include "data/date_time.h"
#include "data/string_functions.h"
#include "platform/cp437.h"
#include "tools/checkbook_access.h"
#include "tools/exchange_text.h"

namespace bramble {
namespace {

constexpr int32_t kLargestPayeeNo = 32767;
constexpr size_t kCheckNoWidth = 4, kPayeeWidth = 30, kCommentWidth = 40;

// UTF-8 in the stored code page (a character it has not becomes '?'),
// runs of blanks made one, blanks at the ends dropped, cut to width.
std::string StoredText(const std::string& utf8, size_t width) {
  std::string out;
  // When no code points come back, the text is taken byte by byte instead of being dropped.
  const std::optional<std::u32string> cps = Utf8CodePoints(utf8);
  std::u32string points = cps ? *cps : std::u32string(utf8.begin(), utf8.end());
  for (char32_t cp : points) {
    int b = cp == U'\t' || cp == U'\r' || cp == U'\n' ? ' ' : UnicodeToCp437(cp);
    if (b < 0) b = '?';
    if (b == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(static_cast<char>(b));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // The cut can fall just behind a word: "JOHN SMITH" at width 5 leaves "JOHN ", so the blanks at
  // the end are dropped once more.
  if (out.size() > width) out.resize(width);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string Trimmed(const Field& f) {
  std::string s = f.Text();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A transaction on file that a statement line may stand for.
struct OnFile {
  char type;
  // Compared with a line's amount without its sign; the direction is in type.
  int64_t cents;
  std::optional<int32_t> check;  // an all-digit check number
  int32_t payee_no;
  // Set when a statement line has been paired with this transaction, so that a second equal line
  // needs a second transaction.
  bool matched = false;
};

// What becomes of one statement line.
struct Decision {
  // Stays false on each early return of Decide, which leaves a reason instead.
  bool add = false;
  std::string reason;        // why it is skipped
  char type = 'W';
  std::string check_no;      // as stored: digits, AUTO or DEP
  std::string payee;         // CP437, as the payee's name is stored
  int32_t payee_no = 0;      // 0: no payee, or a new one not numbered yet
  bool new_payee = false;
  int32_t accnt_no = 0;
  std::string comment;       // CP437
};

class Importer {
 public:
  Importer(Checkbook& cb, const ImportOptions& options, const Statement& statement,
           const std::vector<ImportRule>& rules, std::ostream& out)
      : cb_(cb), e_(cb.engine), options_(options), statement_(statement), rules_(rules), out_(out) {}

  int Run(const std::string& dir) {
    if (!OpenCheckbookFiles(cb_, dir, {&cb_.SYS_FILE, &cb_.TRA_FILE, &cb_.PAY_FILE}, {&cb_.ACN_FILE, &cb_.STD_FILE},
                            out_))
      return 1;
    // The result is held so that the files are closed after a refusal as well as after a save.
    const int rc = Import();
    e_.CloseAll();
    return rc;
  }

 private:
  int Refuse(const std::string& why) {
    out_ << why << "; nothing was imported\n";
    return 1;
  }

  // Every refusal here comes before the save or is the save's own, so a return through Refuse
  // leaves nothing half done. The lines are reported last, when the outcome is known.
  int Import() {
    e_.CLEAR(cb_.SYS_FILE);
    cb_.SYS.ACCOUNT_NO = Value::VarText(StoredText(options_.account, 10));
    e_.GET(cb_.SYS_FILE, cb_.SYS_ACCOUNT_KEY);
    if (e_.ERRORCODE() != 0 || options_.account.empty())
      return Refuse("bank account " + options_.account + " is not on file");
    // The number is taken from the record found, not from the option, and folded because OnFileAt
    // compares it with letter case aside.
    account_ = UPPER(Trimmed(cb_.SYS.ACCOUNT_NO));
    account_shown_ = Cp437ToUtf8(Trimmed(cb_.SYS.ACCOUNT_NO));
    // Taken before the save for the closing "was" figure. Rounding is needed because a binary
    // fraction may fall just short: 0.29 times 100 gives 28.999999999999996, which must count as
    // 29.
    const int64_t was = std::llround(cb_.SYS.BALANCE.Real() * 100.0);
    for (const StatementLine& line : statement_.lines)
      if (line.amount_cents > kLargestBalanceCents || line.amount_cents < -kLargestBalanceCents)
        return Refuse(line.where + ": the amount " + MoneyText(line.amount_cents) + " is beyond 99,999.99");
    // Must run before the decisions, which look up a rule's account by its position.
    if (std::string why; !RuleAccounts(&why)) return Refuse(why);
    std::vector<Decision> decisions;
    for (size_t i = 0; i < statement_.lines.size(); ++i) decisions.push_back(Decide(i));

    TransactionBatch batch;
    int32_t next_payee = HighestPayeeNo() + 1;
    int added = 0, new_payees = 0;
    // Lines that share a new payee must share its number. If the highest in use is 41, the first
    // new name gets 42, a later line with that name gets 42 again, and the next new name gets 43.
    std::unordered_map<std::string, int32_t> numbered;  // new payees by folded name
    for (size_t i = 0; i < decisions.size(); ++i) {
      Decision& d = decisions[i];
      if (!d.add) continue;
      ++added;
      if (d.new_payee) {
        auto [it, fresh] = numbered.try_emplace(UPPER(d.payee), next_payee);
        if (fresh) {
          // Tested only when a number is really taken, so the largest number itself can still be
          // given out.
          if (next_payee > kLargestPayeeNo)
            return Refuse("the new payees would need numbers beyond " + std::to_string(kLargestPayeeNo));
          ++next_payee;
          ++new_payees;
          e_.CLEAR(cb_.PAY_FILE);
          cb_.PAY.PAYEE_NO = it->second;
          cb_.PAY.PAYEE = Value::VarText(d.payee);
          // The bytes are copied out here because the next new payee clears and refills the same
          // buffer.
          batch.payees.emplace_back(cb_.PAY_FILE.record(), cb_.PAY_FILE.record() + cb_.PAY_FILE.record_length());
        }
        d.payee_no = it->second;
      }
      // The payee number must be settled by now, as it is written into the record.
      batch.transactions.push_back(Record(statement_.lines[i], d));
    }
    BatchOutcome outcome;
    if (added > 0) {
      // Both calls fill outcome and return the same kind of result, so a dry run is refused on the
      // same terms as a real one.
      const SaveResult r = options_.dry_run ? PlanTransactions(cb_, batch, &outcome)
                                            : AddTransactions(cb_, batch, &outcome);
      if (r == SaveResult::kBalanceOutOfRange)
        return Refuse("the balance of " + account_shown_ + " would go beyond 99,999.99");
      if (r != SaveResult::kSaved) return Refuse(std::string(SaveRefusal(r)));
    }
    // Reporting waits for the save, so that no line is listed as added when the batch was refused.
    for (size_t i = 0; i < decisions.size(); ++i) Report(statement_.lines[i], decisions[i]);
    const size_t skipped = decisions.size() - static_cast<size_t>(added);
    out_ << decisions.size() << " line" << (decisions.size() == 1 ? "" : "s") << ": " << added
         << (options_.dry_run ? " would be added, " : " added, ") << skipped << " skipped";
    if (new_payees > 0) out_ << "; " << new_payees << " new payee" << (new_payees > 1 ? "s" : "");
    out_ << "\n";
    if (added == 0) {
      out_ << "nothing was imported\n";
      return 1;
    }
    out_ << "balance of " << account_shown_ << (options_.dry_run ? " would be " : ": ") << MoneyText(outcome.balance_cents)
         << " (was " << MoneyText(was) << "); next check number " << outcome.next_check_no << "\n";
    if (options_.dry_run) out_ << "dry run: nothing was written\n";
    return 0;
  }

  // Each rule's spending account by its name.
  bool RuleAccounts(std::string* why) {
    for (const ImportRule& r : rules_) {
      e_.CLEAR(cb_.ACN_FILE);
      cb_.ACN.ACCOUNT = Value::VarText(StoredText(r.account, 15));
      e_.GET(cb_.ACN_FILE, cb_.ACN_ACCOUNT_KEY);
      if (e_.ERRORCODE() != 0) {
        *why = "rules line " + std::to_string(r.line) + ": no spending account is named " + r.account;
        return false;
      }
      // One entry per rule in the order of rules_, so that a rule's index finds its account.
      rule_accounts_.push_back(cb_.ACN.ACCOUNT_NO.Long());
    }
    return true;
  }

  // The payee a line's name stands for: the one of that name on file (its
  // number and its name as stored), else a new one named as the first
  // line that called for it (number 0 until it is given one).
  std::pair<int32_t, std::string> PayeeFor(const std::string& name) {
    // The first spelling wins: after "Corner Shop", a line with "CORNER SHOP" gets the cached pair
    // and its name. A new payee is cached with number 0 even if its line is skipped later; it uses
    // up no number until Import adds a line for it.
    const std::string folded = UPPER(name);
    if (auto it = payees_.find(folded); it != payees_.end()) return it->second;
    std::pair<int32_t, std::string> payee{0, name};
    e_.CLEAR(cb_.PAY_FILE);
    cb_.PAY.PAYEE = Value::VarText(name);
    e_.GET(cb_.PAY_FILE, cb_.PAY_PAYEE_KEY);
    if (e_.ERRORCODE() == 0) payee = {cb_.PAY.PAYEE_NO.Long(), Trimmed(cb_.PAY.PAYEE)};
    payees_.emplace(folded, payee);
    return payee;
  }

  // The highest payee number in use, also among those the standard
  // transactions name, as the payee list numbers a new payee.
  int32_t HighestPayeeNo() {
    int32_t highest = 0;
    // Set at the end of the number key, so that one step back reads the highest number.
    e_.SET(cb_.PAY_PAYEE_NO_KEY);
    e_.PREVIOUS(cb_.PAY_FILE);
    if (e_.ERRORCODE() == 0) highest = cb_.PAY.PAYEE_NO.Long();
    // Returning false for each record keeps the search going to the end, which makes it a scan for
    // the maximum.
    e_.FindRecord(cb_.STD_FILE, [&] {
      highest = std::max(highest, cb_.STD.PAYEE_NO.Long());
      return false;
    });
    return highest;
  }

  // The account's transactions of one date.
  std::vector<OnFile>& OnFileAt(int32_t date) {
    // Each date is read once. The list is returned by reference because Decide marks its
    // transactions as matched, and those marks must last for later lines of the same date.
    auto [it, fresh] = on_file_.try_emplace(date);
    if (!fresh) return it->second;
    e_.CLEAR(cb_.TRA_FILE);
    cb_.TRA.ACCOUNT_NO = Value::VarText(account_);
    cb_.TRA.DATE = date;
    e_.SET(cb_.TRA_DATE_KEY, cb_.TRA_DATE_KEY);
    for (;;) {
      e_.NEXT(cb_.TRA_FILE);
      // The key keeps one account's transactions of a date together, so the first record of
      // another date or account ends the group.
      if (e_.ERRORCODE() != 0 || cb_.TRA.DATE.Long() != date || UPPER(Trimmed(cb_.TRA.ACCOUNT_NO)) != account_) break;
      OnFile t{cb_.TRA.DEP_WITH.Text() == "W" ? 'W' : 'D', std::llround(cb_.TRA.AMOUNT.Real() * 100.0), std::nullopt,
               cb_.TRA.PAYEE_NO.Long()};
      // AUTO and DEP leave check empty, and an empty check never equals a line's number.
      if (int32_t v = 0; CheckNumberValue(cb_.TRA.CHECK_NO.Text(), &v)) t.check = v;
      it->second.push_back(t);
    }
    return it->second;
  }

  // The tests run from the statement itself to the register: zero amount, bank id, equal earlier
  // line, transaction on file. Each call records what it has seen in fitids_, same_ and the
  // matched marks, so it must be called once per line, in order.
  Decision Decide(size_t i) {
    const StatementLine& line = statement_.lines[i];
    Decision d;
    d.type = line.amount_cents < 0 ? 'W' : 'D';
    const bool check = d.type == 'W' && !line.check_no.empty() && line.check_no.size() <= kCheckNoWidth;
    d.check_no = d.type == 'D' ? "DEP" : check ? line.check_no : "AUTO";
    std::string memo = line.memo;
    // A number too long for its field is kept in the comment: check 12345 with memo "rent" is
    // stored as AUTO with "check 12345 rent".
    if (d.type == 'W' && line.check_no.size() > kCheckNoWidth)
      memo = "check " + line.check_no + (memo.empty() ? "" : " " + memo);
    d.comment = StoredText(memo, kCommentWidth);
    d.payee = StoredText(line.description, kPayeeWidth);
    if (!d.payee.empty()) std::tie(d.payee_no, d.payee) = PayeeFor(d.payee);
    d.new_payee = !d.payee.empty() && d.payee_no == 0;
    // The match points into rules_, and its distance from the start is the index into
    // rule_accounts_. The full description is matched, not the payee name cut to width.
    if (const ImportRule* rule = MatchImportRule(rules_, line.description))
      d.accnt_no = rule_accounts_[static_cast<size_t>(rule - rules_.data())];
    if (line.amount_cents == 0) {
      d.reason = "the amount is 0.00";
      return d;
    }
    if (!line.fitid.empty()) {
      // The first line with a bank id keeps it, so a repeat names that line in its reason.
      auto [it, fresh] = fitids_.try_emplace(line.fitid, i);
      if (!fresh) {
        d.reason = "the same line as " + statement_.lines[it->second].where + " (bank id " + line.fitid + ")";
        return d;
      }
    }
    const int64_t magnitude = line.amount_cents < 0 ? -line.amount_cents : line.amount_cents;
    // The type letter keeps date and amount apart, and C or P keeps a check number from being
    // taken for a payee: a withdrawal of 12.50 by check 101 on day 80000 gives "80000W1250C101".
    const std::string key = std::to_string(line.date) + d.type + std::to_string(magnitude) +
                            (check ? "C" + line.check_no : "P" + UPPER(d.payee));
    std::vector<size_t>& same = same_[key];
    // Equal lines that both carry bank ids are separate ones, since equal ids were caught above.
    // If either has none, nothing tells them apart and the later line is skipped.
    for (size_t j : same)
      if (line.fitid.empty() || statement_.lines[j].fitid.empty()) {
        d.reason = "the same as " + statement_.lines[j].where;
        return d;
      }
    // Entered before the register is searched, so a line already on file still counts as the
    // earlier one for its repeats.
    same.push_back(i);
    // At most four digits get here, so the value fits. Comparing numbers rather than text makes
    // "0101" on file equal to 101.
    const int32_t check_value = check ? std::stoi(line.check_no) : 0;
    for (OnFile& t : OnFileAt(line.date)) {
      if (t.matched || t.type != d.type || t.cents != magnitude) continue;
      // With a check number the payee does not matter. Without one the payee must agree, and a new
      // payee cannot have a transaction on file.
      if (check ? t.check != check_value : (d.new_payee || t.payee_no != d.payee_no)) continue;
      t.matched = true;
      d.reason = "already on file";
      return d;
    }
    d.add = true;
    return d;
  }

  std::vector<uint8_t> Record(const StatementLine& line, const Decision& d) {
    // Clearing first keeps fields not set below from carrying over the last transaction read or
    // built.
    e_.CLEAR(cb_.TRA_FILE);
    const TraRecord& t = cb_.TRA;
    // Relies on the SYS buffer still holding the account that Import fetched.
    t.ACCOUNT_NO = cb_.SYS.ACCOUNT_NO.Get();
    t.DATE = line.date;
    t.DEP_WITH = std::string(1, d.type);
    t.CHECK_NO = d.check_no;
    t.CANCEL = "Y";
    t.PAYEE_NO = d.payee_no;
    // The amount is stored without a sign, as DEP_WITH carries the direction: -1250 cents becomes
    // W and 12.50.
    const int64_t magnitude = line.amount_cents < 0 ? -line.amount_cents : line.amount_cents;
    t.AMOUNT = Value::Decimal(static_cast<double>(magnitude) / 100.0);
    t.ACCNT_NO = d.accnt_no;
    t.COMMENT = Value::VarText(d.comment);
    return {cb_.TRA_FILE.record(), cb_.TRA_FILE.record() + cb_.TRA_FILE.record_length()};
  }

  void Report(const StatementLine& line, const Decision& d) {
    out_ << (d.add ? (options_.dry_run ? "would add " : "added ") : (options_.dry_run ? "would skip " : "skipped "))
         << line.where << ": " << IsoDateText(line.date) << " " << d.check_no << " " << MoneyText(line.amount_cents);
    if (!d.payee.empty()) out_ << " " << Cp437ToUtf8(d.payee);
    if (!d.add) out_ << ": " << d.reason;
    out_ << "\n";
  }

  Checkbook& cb_;
  FileEngine& e_;
  const ImportOptions& options_;
  const Statement& statement_;
  const std::vector<ImportRule>& rules_;
  std::ostream& out_;
  std::string account_;        // the bank account's number, folded
  std::string account_shown_;  // ... as stored, in UTF-8
  // Runs parallel to rules_; filled by RuleAccounts.
  std::vector<int32_t> rule_accounts_;
  std::unordered_map<std::string, std::pair<int32_t, std::string>> payees_;  // by folded name, see PayeeFor
  std::map<int32_t, std::vector<OnFile>> on_file_;      // the account's transactions by date
  std::unordered_map<std::string, size_t> fitids_;      // bank ids seen, with their line
  // Holds only lines that passed the earlier tests, as indexes into the statement's lines.
  std::unordered_map<std::string, std::vector<size_t>> same_;  // lines taken by what they match on
};

}  // namespace

int ImportStatement(FileEngine& engine, const std::string& dir, const ImportOptions& options,
                    const Statement& statement, const std::vector<ImportRule>& rules, std::ostream& out) {
  Checkbook cb(engine, dir);
  return Importer(cb, options, statement, rules, out).Run(dir);
}

}  // namespace bramble
