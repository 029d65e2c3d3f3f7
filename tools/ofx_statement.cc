/*
 * Turns an OFX file into statement lines by handing it to libofx, which calls back for
 * transactions and statuses while it parses. Both callbacks write into one Collected, and the text
 * the library sends to standard error is captured beside it. Nothing is judged until the library
 * has returned: its own error messages come first, then an error status from the bank, then the
 * number of accounts, then the first transaction that cannot be taken. The caller's lines are
 * cleared at the start and filled only when these checks pass.
 */
#include "tools/ofx_statement.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include <libofx/libofx.h>

#include "data/date_time.h"

namespace bramble {
namespace {

// What libofx writes to the standard error stream while it runs, which is
// the only way it tells what it found wrong with a file. The stream is
// pointed at a temporary file for the time of the call.
class ErrorStreamCapture {
 public:
  ErrorStreamCapture() {
    // Text already buffered must go out before the descriptor changes, or it would land in the
    // temporary file and be taken for the library's.
    std::cerr.flush();
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (file_ == nullptr) return;
    saved_ = dup(STDERR_FILENO);
    // When either step fails the stream is given back at once; file_ stays open but empty, so
    // Finish returns no text.
    if (saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) Restore();
  }
  ~ErrorStreamCapture() {
    Restore();
    if (file_ != nullptr) std::fclose(file_);
  }
  ErrorStreamCapture(const ErrorStreamCapture&) = delete;
  ErrorStreamCapture& operator=(const ErrorStreamCapture&) = delete;

  // Gives the stream back and returns what was written to it.
  std::string Finish() {
    Restore();
    std::string text;
    if (file_ == nullptr) return text;
    // The duplicated descriptor shares its offset with file_, which therefore stands after the
    // last byte written.
    std::rewind(file_);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) text.append(buf, n);
    return text;
  }

 private:
  // Flushes while the stream still points at the temporary file, so buffered library output ends
  // up there. With saved_ at -1 a second call, from the destructor after Finish, only flushes.
  void Restore() {
    std::cerr.flush();
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
  }

  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// The library's error messages, each made one line: the positions it gives
// are those of its own working copy of the file, so they are left out.
std::vector<std::string> ErrorMessages(const std::string& captured) {
  static const std::regex kWorkingCopy(R"(\S*libofxtmp\S*?:\d+:\d+:(?:[EWIX]:)?\s*)");
  std::vector<std::string> messages;
  std::istringstream in(captured);
  // True while the latest header line was an error, so continuation lines of other message kinds
  // are dropped, and messages has a last element whenever one is joined on.
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("LibOFX ", 0) == 0) {
      inside = line.rfind("LibOFX ERROR: ", 0) == 0;
      if (inside) messages.push_back(line.substr(14));
      continue;
    }
    if (!inside || line.rfind("(Above message occurred", 0) == 0) continue;
    // A continuation such as "libofxtmpAb1:12:5:E: bad tag" is cut to "bad tag".
    line = std::regex_replace(line, kWorkingCopy, "");
    if (line.empty() || line == "start tag was here") continue;
    std::string& m = messages.back();
    if (!m.empty() && m.back() != ' ') m += ' ';
    m += line;
  }
  for (std::string& m : messages)
    while (!m.empty() && m.back() == ' ') m.pop_back();
  return messages;
}

bool LocalDay(time_t t, int32_t* day) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return false;
  const int32_t n = DayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  if (n < kFirstDay || n > kLastDay) return false;
  *day = n;
  return true;
}

struct Collected {
  std::vector<StatementLine> lines;
  std::set<std::string> accounts;
  std::string problem;     // the first transaction that cannot be taken
  std::string bank_error;  // an error status the bank's file reports
};

// Each transaction becomes a statement line as it comes.
int OnTransaction(const OfxTransactionData t, void* context) {
  auto* c = static_cast<Collected*>(context);
  if (t.account_id_valid) c->accounts.insert(t.account_id);
  StatementLine line;
  line.where = "transaction " + std::to_string(c->lines.size() + 1);
  // Only the first problem is kept, but the line is still appended below, so later transactions
  // keep numbers that match their place in the file.
  auto problem = [&](const std::string& what) {
    if (c->problem.empty()) c->problem = line.where + ": " + what;
  };
  if (!t.date_posted_valid || !LocalDay(t.date_posted, &line.date)) problem("no date the register can hold");
  if (!t.amount_valid) problem("no amount");
  const double cents = t.amount * 100.0;
  line.amount_cents = std::llround(cents);
  // The tolerance absorbs the rounding of binary fractions and grows with the amount. For 12.34
  // the product rounds to 1234 with a negligible difference; for 12.345 it is about 1234.5, half a
  // cent from the nearest whole number, and is refused.
  if (std::fabs(cents - static_cast<double>(line.amount_cents)) > 1e-6 * std::fmax(1.0, std::fabs(cents)))
    problem("the amount has more than two decimals");
  if (t.fi_id_corrected_valid)
    problem("it corrects the bank's earlier line " + std::string(t.fi_id_corrected) + "; enter the correction by hand");
  if (t.check_number_valid) {
    // Leading zeros go, so "00123" is stored as "123"; a number that is all zeros or holds another
    // character leaves check_no unassigned.
    std::string_view check = t.check_number;
    while (check.starts_with('0')) check.remove_prefix(1);
    bool digits = !check.empty();
    for (char ch : check) digits &= ch >= '0' && ch <= '9';
    if (digits) line.check_no = std::string(check);
  }
  if (t.name_valid) line.description = t.name;
  else if (t.payee_id_valid) line.description = t.payee_id;
  if (t.memo_valid) line.memo = t.memo;
  if (t.fi_id_valid) line.fitid = t.fi_id;
  c->lines.push_back(std::move(line));
  return 0;
}

int OnStatus(const OfxStatusData data, void* context) {
  auto* c = static_cast<Collected*>(context);
  if (data.severity_valid && data.severity == OfxStatusData::ERROR && c->bank_error.empty()) {
    c->bank_error = data.code_valid ? std::string(data.name) + " (" + std::to_string(data.code) + ")" : "an error";
    if (data.server_message_valid) c->bank_error += ": " + std::string(data.server_message);
  }
  return 0;
}

bool Fail(std::string* error, const std::string& what) {
  *error = what;
  return false;
}

}  // namespace

bool ReadOfxStatement(const std::string& path, Statement* statement, std::string* error) {
  statement->lines.clear();
  Collected collected;
  ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = ofx_DEBUG4_msg =
      ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = 0;
  ofx_ERROR_msg = 1;
  int rc = 0;
  std::string captured;
  {
    // The context is freed before Finish, so anything the library writes while closing down is
    // captured too.
    ErrorStreamCapture capture;
    LibofxContextPtr context = libofx_get_new_context();
    ofx_set_transaction_cb(context, OnTransaction, &collected);
    ofx_set_status_cb(context, OnStatus, &collected);
    rc = libofx_proc_file(context, path.c_str(), OFX);
    libofx_free_context(context);
    captured = capture.Finish();
  }
  const std::vector<std::string> messages = ErrorMessages(captured);
  if (!messages.empty() || rc != 0) {
    std::string what = "the OFX library could not read it";
    if (!messages.empty()) what += ": " + messages.front();
    // With three messages the text shows the first and adds "(and 2 more errors)".
    if (messages.size() > 1)
      what += " (and " + std::to_string(messages.size() - 1) + " more error" + (messages.size() > 2 ? "s" : "") + ")";
    return Fail(error, what);
  }
  if (!collected.bank_error.empty()) return Fail(error, "the bank's file reports " + collected.bank_error);
  if (collected.accounts.size() > 1) {
    std::string list;
    for (const std::string& a : collected.accounts) list += (list.empty() ? "" : ", ") + a;
    return Fail(error, "it holds the statements of " + std::to_string(collected.accounts.size()) +
                           " accounts (" + list + "); import one account's statement at a time");
  }
  if (!collected.problem.empty()) return Fail(error, collected.problem);
  statement->lines = std::move(collected.lines);
  return true;
}

}  // namespace bramble
