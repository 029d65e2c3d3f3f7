#include "tools/transaction_export.h"

#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "app/checkbook.h"
#include "data/date_time.h"
#include "data/string_functions.h"
#include "platform/cp437.h"
#include "tools/checkbook_access.h"
#include "tools/csv_text.h"
#include "tools/exchange_text.h"

namespace bramble {
namespace {

constexpr size_t kFlushAt = 1 << 16;

// A stored text without its padding.
std::string_view Stored(const Field& f) {
  const VarRef& r = f.ref();
  std::string_view s(reinterpret_cast<const char*>(r.data), r.width);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// The stored text as UTF-8, blanks at both ends dropped.
std::string Shown(const Field& f) {
  std::string_view s = Stored(f);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  bool plain = true;
  for (char c : s) plain &= c >= 0x20 && c < 0x7F;
  if (plain) return std::string(s);
  std::string u = Cp437ToUtf8(s);
  while (!u.empty() && u.front() == ' ') u.erase(u.begin());
  while (!u.empty() && u.back() == ' ') u.pop_back();
  return u;
}

// UTF-8 in the stored code page; a character it has not becomes '?'.
std::string ToCp437(const std::string& utf8) {
  std::string out;
  const std::optional<std::u32string> cps = Utf8CodePoints(utf8);
  if (!cps) return utf8;
  for (char32_t cp : *cps) {
    const int b = UnicodeToCp437(cp);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

// A money field (a DECIMAL with two decimals) in cents, read from its
// packed digits.
int64_t Cents(const Field& amount) {
  const VarRef& r = amount.ref();
  if ((r.digits + r.decimals) % 2 == 0 || r.decimals != 2) return std::llround(amount.Real() * 100.0);
  int64_t v = r.data[0] & 0x0F;
  for (int i = 1; i < r.width; ++i) v = v * 100 + (r.data[i] >> 4) * 10 + (r.data[i] & 0x0F);
  return (r.data[0] & 0x80) ? -v : v;
}

bool ValidDay(int32_t day) {
  int y = 0, m = 0, d = 0;
  return SplitDayNumber(day, &y, &m, &d);
}

// Characters shown on a terminal (code points of UTF-8 text).
size_t Width(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// Runs of blanks made one, blanks at the ends dropped; each character of
// `replaced` becomes `by`.
std::string Tidy(const std::string& text, std::string_view replaced, char by) {
  std::string out;
  for (char c : text) {
    if (replaced.find(c) != std::string_view::npos) c = by;
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string AccountName(const std::string& name) {
  const std::string safe = Tidy(name, ":;", '-');
  return safe.empty() ? "unassigned" : safe;
}

// What the export knows of a bank account.
struct Bank {
  std::string name;       // UTF-8 as stored in ZEPHSYS.DAT (or in the transactions, for one not on file)
  bool on_file = false;
  int64_t balance = 0;    // cents
  int64_t later = 0;      // signed sum of the transactions from the first date exported on
  int32_t first = 0;      // first date exported, 0 when none
};

class Exporter {
 public:
  Exporter(Checkbook& cb, const ExportOptions& options, const TextSink& sink, std::ostream& out)
      : cb_(cb), e_(cb.engine), options_(options), sink_(sink), out_(out) {}

  int Run(const std::string& dir) {
    if (!OpenCheckbookFiles(cb_, dir, {}, {&cb_.SYS_FILE, &cb_.TRA_FILE, &cb_.PAY_FILE, &cb_.ACN_FILE}, out_))
      return 1;
    const int rc = Export();
    e_.CloseAll();
    return rc;
  }

 private:
  int Export() {
    if (!LoadBanks()) return 1;
    LoadNames();
    if (options_.format == ExportFormat::kJournal) {
      Survey();
      if (!JournalHead()) return 1;
    } else {
      text_ = "Bank account,Date,Check no,Type,Payee,Spending account,Amount,Cleared,Comment\r\n";
    }
    if (!Walk() || !Flush()) return 1;
    if (undated_ > 0) {
      out_ << undated_ << " transaction" << (undated_ > 1 ? "s" : "")
           << " without a valid date left out; `bramblestock-db dump` lists them\n";
      return 1;
    }
    return 0;
  }

  bool Selected(const std::string& folded_account) const {
    return wanted_.empty() || folded_account == wanted_;
  }
  bool InRange(int32_t date) const {
    return date >= options_.from && (options_.to == 0 || date <= options_.to);
  }

  // The bank accounts on file (or the one asked for).
  bool LoadBanks() {
    if (!options_.account.empty()) {
      wanted_ = UPPER(ToCp437(options_.account));
      while (!wanted_.empty() && wanted_.back() == ' ') wanted_.pop_back();
    }
    e_.SET(cb_.SYS_ACCOUNT_KEY);
    for (;;) {
      e_.NEXT(cb_.SYS_FILE);
      if (e_.ERRORCODE() != 0) break;
      const std::string key = UPPER(Stored(cb_.SYS.ACCOUNT_NO));
      if (!Selected(key)) continue;
      Bank& b = banks_[key];
      b.name = Shown(cb_.SYS.ACCOUNT_NO);
      b.on_file = true;
      b.balance = Cents(cb_.SYS.BALANCE);
    }
    if (!wanted_.empty() && banks_.empty()) {
      out_ << "bank account " << options_.account << " is not on file\n";
      return false;
    }
    return true;
  }

  void LoadNames() {
    e_.FindRecord(cb_.PAY_FILE, [&] {
      payees_[cb_.PAY.PAYEE_NO.Long()] = Shown(cb_.PAY.PAYEE);
      return false;
    });
    e_.FindRecord(cb_.ACN_FILE, [&] {
      accounts_[cb_.ACN.ACCOUNT_NO.Long()] = Shown(cb_.ACN.ACCOUNT);
      return false;
    });
  }

  static bool Withdrawal(const TraRecord& t) { return Stored(t.DEP_WITH) == "W"; }

  const std::string& SpendingAccount(const TraRecord& t) const {
    static const std::string kNone;
    auto it = accounts_.find(t.ACCNT_NO.Long());
    return it == accounts_.end() ? kNone : it->second;
  }
  std::string OtherPosting(const TraRecord& t) const {
    return std::string(Withdrawal(t) ? "expenses:" : "income:") + AccountName(SpendingAccount(t));
  }
  std::string BankPosting(const Bank& b) const { return "assets:bank:" + AccountName(b.name); }

  // The journal's first pass: each bank account's sum of the transactions
  // from the first date on and its first date exported, and the accounts
  // the entries name.
  void Survey() {
    e_.FindRecord(cb_.TRA_FILE, [&] {
      const TraRecord& t = cb_.TRA;
      const int32_t date = t.DATE.Long();
      if (date < options_.from) return false;
      const std::string key = UPPER(Stored(t.ACCOUNT_NO));
      if (!Selected(key)) return false;
      Bank& b = banks_[key];
      if (b.name.empty()) b.name = Shown(t.ACCOUNT_NO);
      const int64_t cents = Cents(t.AMOUNT);
      b.later += Withdrawal(t) ? -cents : cents;
      if (InRange(date) && ValidDay(date)) {
        if (b.first == 0 || date < b.first) b.first = date;
        used_.insert(OtherPosting(t));
      }
      return false;
    });
  }

  bool JournalHead() {
    text_ = "commodity 1000.00\n\n";
    std::set<std::string> declared;
    for (const auto& [key, b] : banks_)
      if (declared.insert(BankPosting(b)).second) text_ += "account " + BankPosting(b) + "\n";
    text_ += "account equity:opening balances\n";
    for (const std::string& a : used_) text_ += "account " + a + "\n";
    const int32_t today = Today(e_.clock());
    for (const auto& [key, b] : banks_) {
      if (!b.on_file) continue;
      // Dated before the first transaction exported; without one, before
      // the first date asked for, else on the last, else today.
      int32_t date = b.first ? b.first - 1 : options_.from ? options_.from - 1 : options_.to ? options_.to : today;
      if (date < kFirstDay) date = kFirstDay;
      const int64_t opening = b.balance - b.later;
      std::string iso;
      IsoDate(date, &iso);
      text_ += "\n" + iso + " * opening balance\n";
      Posting(BankPosting(b), opening);
      Posting("equity:opening balances", -opening);
    }
    return Flush();
  }

  void Posting(const std::string& account, int64_t cents) {
    const std::string amount = MoneyText(cents);
    text_ += "    " + account;
    const size_t used = Width(account) + amount.size();
    text_.append(used < 46 ? 48 - used : 2, ' ');
    text_ += amount + "\n";
  }

  bool Flush() {
    if (text_.empty()) return true;
    const bool ok = sink_(text_);
    text_.clear();
    return ok;
  }

  // The transactions in register order, within the account and dates asked for.
  bool Walk() {
    e_.CLEAR(cb_.TRA_FILE);
    if (!wanted_.empty()) {
      cb_.TRA.ACCOUNT_NO = Value::VarText(wanted_);
      cb_.TRA.DATE = options_.from;
      e_.SET(cb_.TRA_DATE_KEY, cb_.TRA_DATE_KEY);
    } else {
      e_.SET(cb_.TRA_DATE_KEY);
    }
    // Consecutive rows mostly share their account and often their date.
    std::string last_account(1, '\xFF'), key, iso;
    Bank* bank = nullptr;
    int32_t last_date = -1;
    bool dated = false;
    for (;;) {
      e_.NEXT(cb_.TRA_FILE);
      if (e_.ERRORCODE() != 0) return true;
      const TraRecord& t = cb_.TRA;
      if (const std::string_view account = Stored(t.ACCOUNT_NO); account != last_account) {
        last_account = account;
        key = UPPER(account);
        bank = nullptr;
      }
      if (!wanted_.empty() && key != wanted_) return true;
      const int32_t date = t.DATE.Long();
      if (!InRange(date)) {
        if (!wanted_.empty() && options_.to != 0 && date > options_.to) return true;
        continue;
      }
      if (date != last_date) {
        last_date = date;
        dated = IsoDate(date, &iso);
      }
      if (!dated) {
        ++undated_;
        continue;
      }
      if (bank == nullptr) {
        bank = &banks_[key];
        if (bank->name.empty()) bank->name = Shown(t.ACCOUNT_NO);
      }
      if (options_.format == ExportFormat::kCsv) Row(*bank, iso);
      else Entry(*bank, iso);
      if (text_.size() >= kFlushAt && !Flush()) return false;
    }
  }

  const std::string& Payee(const TraRecord& t) const {
    static const std::string kNone;
    auto it = payees_.find(t.PAYEE_NO.Long());
    return it == payees_.end() ? kNone : it->second;
  }

  void Row(const Bank& b, const std::string& iso) {
    const TraRecord& t = cb_.TRA;
    const int64_t cents = Cents(t.AMOUNT);
    AppendCsvField(b.name, &text_);
    text_ += ',';
    text_ += iso;
    text_ += ',';
    AppendCsvField(Shown(t.CHECK_NO), &text_);
    text_ += ',';
    AppendCsvField(Shown(t.DEP_WITH), &text_);
    text_ += ',';
    AppendCsvField(Payee(t), &text_);
    text_ += ',';
    AppendCsvField(SpendingAccount(t), &text_);
    text_ += ',';
    AppendMoney(Withdrawal(t) ? -cents : cents, &text_);
    text_ += ',';
    AppendCsvField(Shown(t.CANCEL), &text_);
    text_ += ',';
    AppendCsvField(Shown(t.COMMENT), &text_);
    text_ += "\r\n";
  }

  void Entry(const Bank& b, const std::string& iso) {
    const TraRecord& t = cb_.TRA;
    text_ += '\n';
    text_ += iso;
    if (Stored(t.CANCEL) == "Y") text_ += " *";
    std::string code;
    for (char c : Shown(t.CHECK_NO))
      if (c != '(' && c != ')') code.push_back(c);
    if (!code.empty()) text_ += " (" + code + ")";
    // A ';' would begin the note.
    const std::string payee = Tidy(Payee(t), ";", ',');
    if (!payee.empty()) text_ += " " + payee;
    const std::string comment = Shown(t.COMMENT);
    if (!comment.empty()) text_ += "  ; " + comment;
    text_ += '\n';
    const int64_t cents = Cents(t.AMOUNT);
    const int64_t signed_cents = Withdrawal(t) ? -cents : cents;
    Posting(BankPosting(b), signed_cents);
    Posting(OtherPosting(t), -signed_cents);
  }

  Checkbook& cb_;
  FileEngine& e_;
  const ExportOptions& options_;
  const TextSink& sink_;
  std::ostream& out_;
  std::string wanted_;                   // the bank account asked for, folded; "" for all
  std::map<std::string, Bank> banks_;    // by the folded account number
  std::unordered_map<int32_t, std::string> payees_, accounts_;
  std::set<std::string> used_;           // expense and income accounts the entries name
  std::string text_;                     // written, not yet given to the sink
  int undated_ = 0;
};

}  // namespace

int ExportTransactions(FileEngine& engine, const std::string& dir, const ExportOptions& options,
                       const TextSink& sink, std::ostream& out) {
  Checkbook cb(engine, dir);
  return Exporter(cb, options, sink, out).Run(dir);
}

}  // namespace bramble
