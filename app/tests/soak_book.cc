/*
 * Turns a disk image of the checkbook into sorted record lists, account sums and a list of faults,
 * so that two states of the book can be judged and compared. ReadBook puts the image on a fake
 * file system, copies the records out through the file engine, then loads each copy back into its
 * file's buffer to check the fields. Payees, spending accounts and bank accounts are gathered
 * before the transactions that refer to them. Faults are collected as text and do not stop the
 * reading, except that a halt of the engine ends it early. RecordChanges relies on the sorted
 * lists.
 */
#include "app/tests/soak_book.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "app/checkbook.h"
#include "data/date_time.h"
#include "fileengine/file_engine.h"
#include "platform/clock.h"
#include "platform/fake_file_system.h"
#include "tools/db_check.h"

namespace bramble {
namespace {

constexpr const char* kDir = "/data";

// A halt of the reading engine (a file it cannot read) unwinds to the
// reading, which notes it as a fault.
struct ReadHalt {
  int code;
  std::string context;
};
// Halt may not return to the engine, so it leaves by an exception. Calls that can halt therefore
// belong inside the try block of ReadBook.
struct ThrowingHalt final : HaltHandler {
  [[noreturn]] void Halt(int code, const std::string& context, const IoError&, const std::string&) override {
    throw ReadHalt{code, context};
  }
};

// Only the letters a to z change; bytes above 0x7F stay as they are, whatever the locale.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// ZEPHTEMP must be the whole name, while .LOG and .T00 count at the end of any name. The length is
// compared first because the subtraction would wrap around for a name shorter than the ending.
bool IsUpdateFile(const std::string& name) {
  const std::string n = Upper(name);
  auto ends = [&](const char* tail) {
    const std::string t(tail);
    return n.size() >= t.size() && n.compare(n.size() - t.size(), t.size(), t) == 0;
  };
  return n == "ZEPHTEMP" || ends(".LOG") || ends(".T00");
}

// The checks of one record's stored values.
class ValueCheck {
 public:
  // The list of faults is held by reference and must outlive the check. The text in where_ leads
  // each message, so that a fault names its record.
  ValueCheck(std::vector<std::string>& faults, std::string where) : faults_(faults), where_(std::move(where)) {}

  // A string field holds no control bytes (a cut or a stray key would
  // leave them).
  void Text(const Field& f, const char* name) {
    const VarRef& r = f.ref();
    // The first control byte ends the search, so a damaged field gives one fault and not one for
    // each byte.
    for (uint16_t i = 0; i < r.width; ++i)
      if (r.data[i] < 0x20) {
        Fault(std::string(name) + " holds the control byte " + std::to_string(r.data[i]));
        return;
      }
  }
  // A packed decimal has a sign nibble of 0 or 8 and digits 0 to 9.
  void Packed(const Field& f, const char* name) {
    const VarRef& r = f.ref();
    const int nibbles = r.digits + r.decimals;
    bool ok = (r.data[0] >> 4) == 0 || (r.data[0] >> 4) == 8;
    for (int i = 0; i < nibbles; ++i) {
      // The sign takes nibble 0, so digit i is nibble i + 1: digit 0 is the low half of byte 0,
      // digit 1 the high half of byte 1.
      const int at = i + 1;
      const uint8_t b = r.data[at / 2];
      const int nibble = at % 2 == 0 ? b >> 4 : b & 0x0F;
      if (nibble > 9) ok = false;
    }
    if (!ok) Fault(std::string(name) + " is no packed decimal");
  }
  void OneOf(const Field& f, const char* name, std::initializer_list<const char*> values) {
    const std::string v = f.Text();
    for (const char* ok : values)
      if (v == ok) return;
    Fault(std::string(name) + " is \"" + v + "\"");
  }
  void Range(int64_t v, int64_t low, int64_t high, const char* name) {
    if (v < low || v > high) Fault(std::string(name) + " is " + std::to_string(v));
  }
  void Fault(const std::string& what) { faults_.push_back(where_ + ": " + what); }

 private:
  std::vector<std::string>& faults_;
  std::string where_;
};

// Sums are kept in whole cents so that they stay exact. Rounding is needed because a product such
// as 84.37 * 100 may fall just beside 8437, and a plain cast could lose a cent.
int64_t Cents(const Field& f) { return std::llround(f.Real() * 100.0); }

}  // namespace

BookReading ReadBook(const DiskImage& image, bool check) {
  BookReading out;
  FakeFileSystem fs(kDir);
  for (const auto& [name, bytes] : image) {
    if (IsUpdateFile(name)) out.update_left = true;
    fs.SetContents(std::string(kDir) + "/" + name, bytes);
  }
  if (check) {
    std::ostringstream said;
    // What the check says is kept only when it finds something, so an empty text means that it
    // passed or was not asked for.
    if (CheckDirectory(fs, kDir, said) != 0) out.check = said.str();
  }
  // Records and accounts are still empty on this return, so a caller has to look at update_left
  // before comparing them.
  if (out.update_left) return out;  // the files are as a stop left them: the next start's to mend

  FakeClock clock;
  Errors errors;
  ThrowingHalt halt;
  errors.set_halt_handler(&halt);
  OpenFiles open_files;
  FileEngine engine(fs, clock, errors, open_files);
  Checkbook cb(engine, kDir);
  try {
    for (DataFile* f : cb.files()) {
      if (!fs.HasFile(f->name())) {
        // A file that is missing or does not open is noted and passed over, so the other files are
        // still read.
        out.faults.push_back(std::string(f->decl().name) + " is missing");
        continue;
      }
      if (int rc = engine.OPEN(*f); rc != 0) {
        out.faults.push_back(std::string(f->decl().name) + " does not open: " + std::to_string(rc));
        continue;
      }
      std::vector<std::string>& records = out.records[std::string(f->decl().name)];
      engine.SET(*f);
      for (;;) {
        engine.NEXT(*f);
        if (engine.ERRORCODE() != 0) break;
        // The length is given because a record holds binary fields, and a zero byte would
        // otherwise end the copy.
        records.emplace_back(reinterpret_cast<const char*>(f->record()), f->record_length());
      }
      // Sorting makes the order on disk irrelevant, and set_difference in RecordChanges requires
      // it.
      std::sort(records.begin(), records.end());
    }
    // The values, record by record (from the sorted copies, so that the
    // buffers' own fields can be used on them).
    std::set<int32_t> payees, spending;
    // The body finds the record in the file's own buffer and reads it through the fields of cb. A
    // file that was not read has an empty list here, so its body does not run.
    auto each = [&](DataFile& f, auto&& body) {
      for (const std::string& r : out.records[std::string(f.decl().name)]) {
        std::copy(r.begin(), r.end(), f.record());
        body();
      }
    };
    each(cb.PAY_FILE, [&] {
      ValueCheck v(out.faults, "payee \"" + Trimmed(cb.PAY.PAYEE.Text()) + "\"");
      for (const Field* f : {&cb.PAY.PAYEE, &cb.PAY.ADDRESS1, &cb.PAY.ADDRESS2, &cb.PAY.CITY, &cb.PAY.STATE, &cb.PAY.ZIP})
        v.Text(*f, "a text field");
      v.Range(cb.PAY.PAYEE_NO.Long(), 1, 32767, "PAY:PAYEE_NO");
      // The number is noted even when it is out of range, so transactions that name it are not
      // reported as well.
      payees.insert(cb.PAY.PAYEE_NO.Long());
    });
    each(cb.ACN_FILE, [&] {
      ValueCheck v(out.faults, "spending account \"" + Trimmed(cb.ACN.ACCOUNT.Text()) + "\"");
      v.Text(cb.ACN.ACCOUNT, "ACN:ACCOUNT");
      v.Range(cb.ACN.ACCOUNT_NO.Long(), 1, 32767, "ACN:ACCOUNT_NO");
      spending.insert(cb.ACN.ACCOUNT_NO.Long());
    });
    each(cb.SYS_FILE, [&] {
      const std::string account = Upper(Trimmed(cb.SYS.ACCOUNT_NO.Text()));
      ValueCheck v(out.faults, "bank account \"" + account + "\"");
      v.Text(cb.SYS.ACCOUNT_NO, "SYS:ACCOUNT_NO");
      v.Text(cb.SYS.BANK, "SYS:BANK");
      v.Packed(cb.SYS.BALANCE, "SYS:BALANCE");
      v.Packed(cb.SYS.NEXT_CHK_NO, "SYS:NEXT_CHK_NO");
      v.Range(cb.SYS.NEXT_CHK_NO.Long(), 0, 99999, "SYS:NEXT_CHK_NO");
      v.Range(cb.SYS.ORDER_LIST.Long(), 1, 32767, "SYS:ORDER_LIST");
      // Accounts are keyed without case or trailing blanks, so "ab1" and "AB1" count as the same
      // one. The test must come before the next line, which creates the entry.
      if (out.accounts.count(account)) v.Fault("is on file twice");
      out.accounts[account].balance_cents = Cents(cb.SYS.BALANCE);
    });
    const int32_t first_day = DayNumber(1801, 1, 1), last_day = DayNumber(2099, 12, 31);
    each(cb.TRA_FILE, [&] {
      const std::string account = Upper(Trimmed(cb.TRA.ACCOUNT_NO.Text()));
      ValueCheck v(out.faults, "transaction of \"" + account + "\" (check " + Trimmed(cb.TRA.CHECK_NO.Text()) + ")");
      for (const Field* f : {&cb.TRA.ACCOUNT_NO, &cb.TRA.CHECK_NO, &cb.TRA.COMMENT}) v.Text(*f, "a text field");
      v.OneOf(cb.TRA.DEP_WITH, "TRA:DEP_WITH", {"W", "D"});
      v.OneOf(cb.TRA.CANCEL, "TRA:CANCEL", {"N", "Y"});
      v.Range(cb.TRA.DATE.Long(), first_day, last_day, "TRA:DATE");
      v.Packed(cb.TRA.AMOUNT, "TRA:AMOUNT");
      const int32_t payee = cb.TRA.PAYEE_NO.Long(), spent = cb.TRA.ACCNT_NO.Long();
      // Zero stands for no payee, which is why the payee file itself may not use that number.
      // Spending accounts follow the same rule.
      if (payee != 0 && !payees.count(payee)) v.Fault("names payee " + std::to_string(payee) + ", not on file");
      if (spent != 0 && !spending.count(spent)) v.Fault("names spending account " + std::to_string(spent) + ", not on file");
      auto it = out.accounts.find(account);
      // The lookup uses find because indexing would create the missing account. A transaction
      // without an account is left out of the sums.
      if (it == out.accounts.end()) {
        v.Fault("belongs to no bank account on file");
        return;
      }
      const int64_t cents = Cents(cb.TRA.AMOUNT);
      // A deposit of 1500.00 and a withdrawal of 84.37 give 150000 - 8437 = 141563. The sum is
      // only stored beside the balance here, not compared with it.
      it->second.sum_cents += cb.TRA.DEP_WITH.Text() == "W" ? -cents : cents;
      ++it->second.transactions;
    });
    each(cb.STD_FILE, [&] {
      ValueCheck v(out.faults, "standard transaction");
      v.OneOf(cb.STD.DEP_WITH, "STD:DEP_WITH", {"W", "D"});
      v.Packed(cb.STD.AMOUNT, "STD:AMOUNT");
      v.Text(cb.STD.COMMENT, "STD:COMMENT");
    });
    engine.CloseAll();
  } catch (const ReadHalt& h) {
    // What was read and noted before the halt stays in the result, which is then incomplete.
    out.faults.push_back("the files could not be read: error " + std::to_string(h.code) + " in " + h.context);
  }
  return out;
}

// Records are compared as whole byte strings, so a changed record counts as one lost and one new.
// The result is empty when nothing differs.
std::string RecordChanges(const BookReading& before, const BookReading& after) {
  std::ostringstream out;
  std::set<std::string> files;
  // Names are taken from both readings, so a file that only one of them has is counted too.
  for (const auto& [f, r] : before.records) files.insert(f);
  for (const auto& [f, r] : after.records) files.insert(f);
  static const std::vector<std::string> kNone;
  for (const std::string& f : files) {
    auto b = before.records.find(f), a = after.records.find(f);
    const std::vector<std::string>& was = b == before.records.end() ? kNone : b->second;
    const std::vector<std::string>& now = a == after.records.end() ? kNone : a->second;
    std::vector<std::string> lost, added;
    // Duplicates are counted: a record held twice before and once after gives one lost.
    std::set_difference(was.begin(), was.end(), now.begin(), now.end(), std::back_inserter(lost));
    std::set_difference(now.begin(), now.end(), was.begin(), was.end(), std::back_inserter(added));
    if (!lost.empty() || !added.empty())
      out << f << ": " << lost.size() << " lost, " << added.size() << " new; ";
  }
  return out.str();
}

}  // namespace bramble
