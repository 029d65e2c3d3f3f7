#ifndef BRAMBLE_APP_TESTS_REPORT_FIXTURE_H_
#define BRAMBLE_APP_TESTS_REPORT_FIXTURE_H_

// The device choice, the reports and check printing on the fakes: a small
// checkbook (two bank accounts, payees with and without addresses,
// spending accounts), the printer's trouble window installed (Abort ends
// the run by throwing ProgramEnded), and scripts whose keys can be typed
// ahead: keys that wait in the keyboard while a report prints, as a user
// pressing a key in the middle of one. Expected output is read from the
// hand-written files of app/tests/printed (see Printed()).

#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/lookup_fixture.h"
#include "data/string_functions.h"
#include "runtime/key_source.h"
#include "runtime/run_windows.h"

namespace bramble {

struct ProgramEnded {
  int code;
};

// The bytes a printed file stands for. The files are text: their line
// breaks are not output, and the control bytes are written <CR>, <LF> and
// <FF>, a run of n line feeds <LF*n>; lines that begin with '#' are notes.
std::string Printed(const std::string& name);
// Bytes in that notation, a line break after each line feed.
std::string Notation(const std::string& bytes);
// The bytes are those of the printed file; on failure both in notation
// with the first differing line.
::testing::AssertionResult PrintedAs(const std::string& bytes, const std::string& name);

inline std::string Notation(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      size_t n = 1;
      while (i + n < bytes.size() && bytes[i + n] == '\n') ++n;
      out += n >= 3 ? "<LF*" + std::to_string(n) + ">\n" : std::string(n == 2 ? "<LF><LF>\n" : "<LF>\n");
      i += n - 1;
    } else if (c == '\r') {
      out += "<CR>";
    } else if (c == '\f') {
      out += "<FF>";
    } else {
      out += c;
    }
  }
  return out;
}

inline std::string Printed(const std::string& name) {
  const char* root = std::getenv("BRAMBLE_SOURCE_DIR");
  const std::string path = std::string(root ? root : ".") + "/app/tests/printed/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "no file " << path;
  std::string out, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    for (size_t i = 0; i < line.size();) {
      if (line[i] != '<') {
        out += line[i++];
        continue;
      }
      const size_t end = line.find('>', i);
      const std::string token = end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
      if (token == "CR") out += '\r';
      else if (token == "LF") out += '\n';
      else if (token == "FF") out += '\f';
      else if (token.rfind("LF*", 0) == 0) out += std::string(std::stoul(token.substr(3)), '\n');
      else ADD_FAILURE() << path << ": unknown token in " << line;
      i = end == std::string::npos ? line.size() : end + 1;
    }
  }
  return out;
}

inline ::testing::AssertionResult PrintedAs(const std::string& bytes, const std::string& name) {
  const std::string want = Printed(name);
  if (bytes == want) return ::testing::AssertionSuccess();
  const std::string a = Notation(want), b = Notation(bytes);
  std::istringstream wa(a), wb(b);
  std::string la, lb;
  int line = 1;
  while (std::getline(wa, la) && std::getline(wb, lb) && la == lb) ++line;
  return ::testing::AssertionFailure() << "printed bytes differ from " << name << " first at its line " << line
                                       << "\n  expected: " << la << "\n  actual:   " << lb << "\n--- actual, whole:\n"
                                       << b;
}

class ReportTest : public LookupTest {
 protected:
  ReportTest()
      : window_keys_(*this),
        critical_(program->screen, window_keys_, [](int code) { throw ProgramEnded{code}; }) {
    program->errors.set_critical_handler(&critical_);
    AddBank("1001", "First National", 1);
    AddBank("2002", "City Savings", 2);
    AddPayee(1, "Acme Grocery");
    AddPayee(2, "City Power & Light");
    AddFullPayee(3, "Dr. Helen Ortiz", "301 Clinic Way", "Suite 4", "Springfield", "IL", "62704");
    AddFullPayee(4, "Corner Books", "27 Main Street", "", "Springfield", "IL", "62701");
    AddAccount(1, "Food");
    AddAccount(2, "Utilities");
    AddAccount(3, "Medical");
  }

  void Add(const Transaction& t) { AddTransaction(t); }

  std::string File(const std::string& path) {
    const std::vector<uint8_t> b = fs.Contents(path);
    return std::string(b.begin(), b.end());
  }
  void SetFile(const std::string& path, const std::string& text) {
    fs.SetContents(path, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string Device() { return CLIP(cb().REPORT_DEVICE.Text()); }

  // Keys that wait in the keyboard, typed ahead, from the moment the key
  // before them is read: the report's polls find them while it prints.
  struct Ahead {
    std::vector<Keycode> keys;
  };
  struct Stroke {
    Stroke(int code) : press(code) {}                // NOLINT
    Stroke(const char* typed) : press(typed) {}      // NOLINT
    Stroke(Ahead a) : press(0), ahead(std::move(a.keys)), is_ahead(true) {}  // NOLINT
    template <typename F, typename = std::enable_if_t<std::is_invocable_v<F>>>
    Stroke(F f) : press(std::move(f)) {}  // NOLINT
    Press press;
    std::vector<Keycode> ahead;
    bool is_ahead = false;
  };

  // Runs the procedure on the script (as LookupTest::Play does, with
  // typed-ahead keys); every step must have been used when it returns.
  void Run(void (*procedure)(Program&), std::vector<Stroke> script) {
    std::deque<Stroke> left;
    for (Stroke& s : script) {
      if (!s.is_ahead && !s.press.text.empty()) {
        for (char c : s.press.text) left.emplace_back(static_cast<uint8_t>(c));
      } else {
        left.push_back(std::move(s));
      }
    }
    program->fields.keys().key_supply = [this, &left]() -> std::optional<Keycode> {
      if (!keys.empty()) return std::nullopt;  // typed ahead: read first
      while (!left.empty() && left.front().press.check) {
        const std::function<void()> look = std::move(left.front().press.check);
        left.pop_front();
        look();
      }
      if (left.empty() || left.front().is_ahead) return std::nullopt;
      const Keycode key = left.front().press.key;
      left.pop_front();
      while (!left.empty() && left.front().is_ahead) {
        for (Keycode k : left.front().ahead) keys.Push(k);
        left.pop_front();
      }
      return key;
    };
    procedure(*program);
    program->fields.keys().key_supply = nullptr;
    EXPECT_TRUE(left.empty()) << left.size() << " steps of the script were left when the procedure returned";
    EXPECT_TRUE(keys.empty()) << "keys typed ahead were left unread";
  }

 private:
  // The trouble window reads its keys as every window does.
  class WindowKeys final : public KeySource {
   public:
    explicit WindowKeys(ReportTest& t) : t_(t) {}
    Keycode WaitKey(const std::string&) override { return t_.program->fields.keys().Read(); }
    void Beep() override {}

   private:
    ReportTest& t_;
  };
  WindowKeys window_keys_;
  CriticalWindow critical_;
};

}  // namespace bramble

#endif  // BRAMBLE_APP_TESTS_REPORT_FIXTURE_H_
