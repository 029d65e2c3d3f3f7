/*
 * Turns a seeded random stream into key presses, one user action at a time. ReadKey hands out the
 * keys of the current burst, a scripted keyboard, and calls Generate for another action when the
 * burst is empty and the caller is willing to wait. Generate draws an action by weight and pushes
 * its text, keycode or raw bytes into the burst. All draws, including those of the answer hook,
 * come from one generator, so an extra draw anywhere changes every later choice for that seed.
 */
#include "app/tests/soak_keys.h"

#include <cstdio>

#include "platform/signal_state.h"

namespace bramble {
namespace {

// What a user presses, by weight (out of the sum of the weights).
enum class Act {
  kWord, kLetters, kDate, kAmount, kNumber, kFileName,
  kEnter, kEsc, kUp, kDown, kLeft, kRight, kHome, kEnd, kTab, kBackspace,
  kPgUp, kPgDn, kCtrlPgUp, kCtrlPgDn, kIns, kDel, kF1, kF2,
  kF10Bytes, kCtrlJBytes, kCtrlEnter, kCtrlEsc, kCtrlQBytes, kBreakBytes, kSpace,
};

struct Weighted {
  Act act;
  int weight;
};

// The weights add up to 852, so Enter comes up in 150 of 852 actions. Changing a weight, or the
// order of the entries, changes what a given seed replays.
constexpr Weighted kActs[] = {
    {Act::kWord, 110},     {Act::kLetters, 50},  {Act::kDate, 45},     {Act::kAmount, 45},   {Act::kNumber, 30},
    {Act::kFileName, 12},  {Act::kEnter, 150},   {Act::kEsc, 45},      {Act::kUp, 40},       {Act::kDown, 55},
    {Act::kLeft, 12},      {Act::kRight, 12},    {Act::kHome, 5},      {Act::kEnd, 5},       {Act::kTab, 8},
    {Act::kBackspace, 20}, {Act::kPgUp, 18},     {Act::kPgDn, 18},     {Act::kCtrlPgUp, 7},  {Act::kCtrlPgDn, 7},
    {Act::kIns, 40},       {Act::kDel, 22},      {Act::kF1, 10},       {Act::kF2, 22},       {Act::kF10Bytes, 14},
    {Act::kCtrlJBytes, 3}, {Act::kCtrlEnter, 22}, {Act::kCtrlEsc, 8},  {Act::kCtrlQBytes, 3}, {Act::kBreakBytes, 4},
    {Act::kSpace, 10},
};

// Dates as typed into a date field (MMDDYY), most of them real.
const char* const kDates[] = {"120126", "120526", "121026", "121526", "122026", "122326", "122426", "123126",
                              "113026", "110126", "010127", "063026", "022926", "022828", "133126", "000000",
                              "12/01/26", "1/2/27"};
const char* const kAmounts[] = {"12.34", "250", "1000.00", "0.01", "99999.99", "5.5", "84.37", "1420",
                                "-20",   "0",   "49999.99", "3.14159", "12345678", "."};
const char* const kFileNames[] = {"REPORT.TXT", "report.dat", "+REPORT.TXT", "DATES",       "A.B.DAT",
                                  "zephtemp",   "ZEPHTRAN.K01", "*LAST.TXT", "SUB/REP.TXT", "REPORT.DA"};
// Typed as UTF-8 by a terminal; the decoder maps them to the PC set.
const char* const kUtf8Words[] = {"Caf\xC3\xA9 Ol\xC3\xA9", "Espa\xC3\xB1ol", "\xC2\xBD price", "Stra\xC3\x9F" "e"};

}  // namespace

// The state moves on by a fixed step and the shifts and multiplications mix a copy of it. Unsigned
// overflow wraps, which the method relies on, and a seed of 0 works like any other.
uint64_t SoakRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

SoakKeys::SoakKeys(uint64_t seed, int64_t keys, std::vector<std::string> words)
    : random_(seed), budget_(keys), words_(std::move(words)) {
  NewBurst();
  // Generate draws an index below the size of this list, and Below(0) would divide by zero.
  if (words_.empty()) words_.push_back("Deposit");
}

// The break hook belongs to the keyboard object, so each new burst has to be given it again.
void SoakKeys::NewBurst() {
  burst_ = std::make_unique<ScriptedKeyboard>();
  burst_->set_break_hook([] { SignalState::RaiseBreak(); });
}

void SoakKeys::DropTypedAhead() {
  if (!burst_->empty()) NewBurst();
}

// A key counts against the budget only when it is handed out; timeouts and the end of the stream
// don't. The budget can run out in the middle of a burst, and the rest of that burst is then never
// delivered.
KeyEvent SoakKeys::ReadKey(int timeout_ms) {
  if (burst_->empty()) {
    // A look without waiting finds nothing typed ahead.
    if (timeout_ms == 0) return {KeyStatus::kTimeout, 0};
    if (exhausted()) return {KeyStatus::kEnded, 0};
  }
  if (before_key) before_key(used_);
  // Checked again because before_key may have called Stop(), and because a burst with keys left
  // skips the check above.
  if (exhausted()) return {KeyStatus::kEnded, 0};
  if (answer) {
    if (std::optional<Keycode> k = answer(random_)) {
      // The answer replaces the stream's key, and what was typed ahead goes too, so that leftover
      // keys of the burst don't follow it. The "*" marks such keys in Recent().
      DropTypedAhead();
      ++used_;
      Remember(KeyName(*k) + "*");
      return {KeyStatus::kKey, *k};
    }
  }
  KeyEvent e;
  for (;;) {
    while (burst_->empty()) Generate();
    e = burst_->ReadKey(timeout_ms);
    if (e.status != KeyStatus::kEnded) break;
    NewBurst();  // bytes that made no key
  }
  ++used_;
  // A status other than kKey is recorded as a break; the loop above has already dealt with kEnded.
  Remember(e.status == KeyStatus::kKey ? KeyName(e.code) : std::string("Ctrl+C (break)"));
  return e;
}

// Sees only the current burst and never generates an action, so peeking doesn't alter the stream.
Keycode SoakKeys::PeekKey() { return burst_->PeekKey(); }

void SoakKeys::Remember(const std::string& name) {
  recent_.push_back(name);
  // Keeps the last 60 names, which bounds the memory of a long run.
  if (recent_.size() > 60) recent_.pop_front();
}

std::string SoakKeys::Recent() const {
  std::string out;
  for (const std::string& k : recent_) out += (out.empty() ? "" : " ") + k;
  return out;
}

void SoakKeys::Generate() {
  int total = 0;
  for (const Weighted& w : kActs) total += w.weight;
  // Walks the table, taking off each weight passed. A pick of 120 is not below 110 (kWord),
  // becomes 10, and is below 50, so it selects kLetters.
  int pick = static_cast<int>(random_.Below(static_cast<uint32_t>(total)));
  Act act = Act::kEnter;
  for (const Weighted& w : kActs) {
    if (pick < w.weight) {
      act = w.act;
      break;
    }
    pick -= w.weight;
  }
  // Draws one index from the table's own length, so adding an entry to a table also changes what a
  // seed replays.
  auto one_of = [&](const auto& table) {
    return std::string(table[random_.Below(static_cast<uint32_t>(std::size(table)))]);
  };
  switch (act) {
    case Act::kWord: {
      // Chances are per mille: 40 means 4% of the word actions.
      if (random_.Chance(40)) {
        burst_->PushBytes(one_of(kUtf8Words));
        break;
      }
      std::string w = words_[random_.Below(static_cast<uint32_t>(words_.size()))];
      // Users type names in any letter case, and often only the start.
      if (random_.Chance(250))
        for (char& c : w) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      // Leaves a proper, non-empty start of the word: for 7 characters Below(6) gives 0 to 5, so 1
      // to 6 remain. Words of one or two characters stay whole.
      if (random_.Chance(250) && w.size() > 2) w.resize(1 + random_.Below(static_cast<uint32_t>(w.size() - 1)));
      burst_->PushText(w);
      break;
    }
    case Act::kLetters: {
      std::string s;
      const int n = 1 + static_cast<int>(random_.Below(3));
      for (int i = 0; i < n; ++i) {
        // Drawn for each letter, so one burst can mix cases.
        const char base = random_.Chance(500) ? 'a' : 'A';
        s.push_back(static_cast<char>(base + random_.Below(26)));
      }
      burst_->PushText(s);
      break;
    }
    case Act::kDate: burst_->PushText(one_of(kDates)); break;
    case Act::kAmount: burst_->PushText(one_of(kAmounts)); break;
    // One time in ten the range is 0 to 99999, otherwise 0 to 1999, so most numbers stay short.
    case Act::kNumber: burst_->PushText(std::to_string(random_.Below(random_.Chance(100) ? 100000 : 2000))); break;
    case Act::kFileName: burst_->PushText(one_of(kFileNames)); break;
    case Act::kEnter: burst_->Push(kEnter); break;
    case Act::kEsc: burst_->Push(kEsc); break;
    case Act::kUp: burst_->Push(kUp); break;
    case Act::kDown: burst_->Push(kDown); break;
    case Act::kLeft: burst_->Push(kLeft); break;
    case Act::kRight: burst_->Push(kRight); break;
    case Act::kHome: burst_->Push(kHome); break;
    case Act::kEnd: burst_->Push(kEnd); break;
    case Act::kTab: burst_->Push(kTab); break;
    case Act::kBackspace: burst_->Push(kBackspace); break;
    case Act::kPgUp: burst_->Push(kPgUp); break;
    case Act::kPgDn: burst_->Push(kPgDn); break;
    case Act::kCtrlPgUp: burst_->Push(kCtrlPgUp); break;
    case Act::kCtrlPgDn: burst_->Push(kCtrlPgDn); break;
    case Act::kIns: burst_->Push(kIns); break;
    case Act::kDel: burst_->Push(kDel); break;
    case Act::kF1: burst_->Push(kF1); break;
    case Act::kF2: burst_->Push(kF1 + 1); break;
    // Pushed as an escape sequence rather than a keycode, so that the decoder is exercised as
    // well.
    case Act::kF10Bytes: burst_->PushBytes("\x1b[21~"); break;
    case Act::kCtrlJBytes: burst_->PushBytes("\n"); break;
    case Act::kCtrlEnter: burst_->Push(kCtrlEnter); break;
    case Act::kCtrlEsc: burst_->Push(kCtrlEsc); break;
    case Act::kCtrlQBytes: burst_->PushBytes("\x11"); break;
    case Act::kBreakBytes: burst_->PushBytes("\x03"); break;
    case Act::kSpace: burst_->Push(static_cast<Keycode>(' ')); break;
  }
}

// Named keys are looked up first, then printable ASCII (32 to 126) is quoted. Other codes come out
// in hex with at least four digits: 200, if not in the table, gives "0x00C8".
std::string KeyName(Keycode code) {
  struct Named {
    Keycode code;
    const char* name;
  };
  static const Named kNames[] = {
      {kEsc, "Esc"},         {kEnter, "Enter"},       {kBackspace, "Backspace"}, {kTab, "Tab"},
      {kHome, "Home"},       {kUp, "Up"},             {kPgUp, "PgUp"},           {kLeft, "Left"},
      {kRight, "Right"},     {kEnd, "End"},           {kDown, "Down"},           {kPgDn, "PgDn"},
      {kIns, "Ins"},         {kDel, "Del"},           {kCtrlEsc, "Ctrl+Esc"},    {kCtrlEnter, "Ctrl+Enter"},
      {kCtrlPgUp, "Ctrl+PgUp"}, {kCtrlPgDn, "Ctrl+PgDn"}, {kF1, "F1"},         {kF1 + 1, "F2"},
  };
  for (const Named& n : kNames)
    if (n.code == code) return n.name;
  if (code >= 32 && code < 127) return std::string("'") + static_cast<char>(code) + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", code);
  return buf;
}

}  // namespace bramble
