// Painting: opening and closing a full-screen list screen and a window
// over it, and refreshing the terminal after one changed row (time and
// bytes written per refresh).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/terminal_display.h"
#include "platform/video_buffer.h"
#include "errorstate/errors.h"
#include "screen/picture_compiler.h"
#include "screen/rle.h"
#include "screen/screen_def.h"
#include "screen/screen_engine.h"

namespace bramble {
namespace {

constexpr Picture kDate = Pic("@d1");
constexpr Picture kAmount = Pic("@n-9.2");
constexpr Picture kCheckNo = Pic("@n4");

// The transaction register's shape: frame, headings, 15 rows of five
// columns in a repeat group, a point bar over the rows.
struct ListScreen {
  uint8_t bar = 1;
  ScreenDef def;
  int date, check, cancel, payee, amount;  // the row's screen strings
  ListScreen() {
    ScreenBuilder s(0, 0, 0x1F);
    s.Help("HLP_LIST");
    s.RleText(1, 1, BoxImage(25, 80, BoxStyle::kDouble));
    s.Text(2, 30, "Checks and Deposits").Color(0x1E);
    s.RleText(3, 1, std::string("\xCC") + RleRun('\xCD', 78) + "\xB9");
    s.Text(4, 3, "Date      Check  C  Payee                            Amount     Balance");
    s.RleText(5, 1, std::string("\xC7") + RleRun('\xC4', 78) + "\xB6");
    s.Block(6, 2, 15, 78, 0x17);
    s.Text(24, 34, "[ F1 - Help ]");
    s.Marker(1, 1);
    s.Repeat(15, 1, 1, 0, VarRef::Byte(&bar));
    date = s.PictureString(6, 3, kDate);
    check = s.PictureString(6, 13, kCheckNo);
    cancel = s.String(6, 20, 1);
    payee = s.String(6, 23, 30);
    amount = s.PictureString(6, 55, kAmount);
    s.Point(6, 2, 1, 78, VarRef::Byte(&bar));
    s.EndRepeat();
    def = s.Build();
  }
};

// An update form over the list.
struct FormScreen {
  uint8_t payee[30];
  int32_t date = 0;
  uint8_t amount[4] = {};
  ScreenDef def;
  FormScreen() {
    std::memset(payee, ' ', sizeof payee);
    ScreenBuilder s(14, 60, 0x70);
    s.At(6, 11);
    s.Help("HLP_FORM");
    s.RleText(1, 1, BoxImage(14, 60, BoxStyle::kSingle));
    s.Text(2, 22, "Enter Transaction").Color(0x74);
    s.Block(4, 3, 9, 56, 0x7F).AddFlags(entry_flag::kColorUnder);
    s.Text(4, 3, "Date:");
    s.Text(6, 3, "Payee:");
    s.Text(8, 3, "Amount:");
    s.Marker(1, 1);
    s.Entry(4, 12, kDate, VarRef::Long(reinterpret_cast<uint8_t*>(&date)));
    s.Entry(6, 12, Pic("@s30"), VarRef::String(payee, 30));
    s.Entry(8, 12, kAmount, VarRef::Decimal(amount, 5, 2));
    s.Pause(12, 20, "Press Enter to Save");
    def = s.Build();
  }
};

class NullOutput final : public TerminalOutput {
 public:
  void Write(std::string_view bytes) override { bytes_ += bytes.size(); }
  bool Size(int* rows, int* cols) override {
    *rows = 25;
    *cols = 80;
    return true;
  }
  size_t bytes_ = 0;
};

struct Engine {
  VideoBuffer video;
  Errors errors;
  FakeClock clock;
  ScreenEngine engine{video, errors, clock, false};
};

void BM_OpenCloseFullScreenList(benchmark::State& state) {
  Engine e;
  ListScreen list;
  for (auto _ : state) {
    e.engine.OPEN_SCREEN(list.def);
    e.engine.CLOSE_SCREEN(list.def);
    benchmark::DoNotOptimize(e.video.cells());
  }
}
BENCHMARK(BM_OpenCloseFullScreenList)->Unit(benchmark::kMicrosecond);

void BM_OpenCloseWindowOverList(benchmark::State& state) {
  Engine e;
  ListScreen list;
  FormScreen form;
  e.engine.OPEN_SCREEN(list.def);
  for (auto _ : state) {
    e.engine.OPEN_SCREEN(form.def);
    e.engine.CLOSE_SCREEN(form.def);
    benchmark::DoNotOptimize(e.video.cells());
  }
}
BENCHMARK(BM_OpenCloseWindowOverList)->Unit(benchmark::kMicrosecond);

// Writes the five screen strings of list row k.
void ShowRow(Engine& e, const ListScreen& list, int k, int i) {
  e.engine.AssignScreenVar(list.def, list.date, Value::Long(69035 + i), k);
  e.engine.AssignScreenVar(list.def, list.check, Value::Long(1000 + i), k);
  e.engine.AssignScreenVar(list.def, list.cancel, Value::Text(i % 2 ? "*" : " "), k);
  e.engine.AssignScreenVar(list.def, list.payee, Value::Text(i % 2 ? "Grocery Store" : "Rent \x84\x94"), k);
  e.engine.AssignScreenVar(list.def, list.amount, Value::Decimal(-12.5 * i), k);
}

// The refresh alone: one list row flips between two contents (copied in
// as cells), then the terminal is brought up to date.
void BM_RefreshAfterOneRow(benchmark::State& state) {
  Engine e;
  ListScreen list;
  NullOutput out;
  DisplaySettings settings;
  settings.utf8 = state.range(0) != 0;
  TerminalDisplay display(e.video, out, settings);
  e.engine.OPEN_SCREEN(list.def);
  Cell rows[2][VideoBuffer::kCols];
  constexpr int kRow = 9;  // 0-based screen row of list row 5
  for (int v = 0; v < 2; ++v) {
    ShowRow(e, list, 5, v);
    e.engine.writer().ReadCells(kRow * VideoBuffer::kCols, rows[v], VideoBuffer::kCols);
  }
  display.Refresh();
  int i = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    e.engine.writer().PutCells(kRow * VideoBuffer::kCols, rows[i & 1], VideoBuffer::kCols);
    const size_t before = out.bytes_;
    display.Refresh();
    bytes += out.bytes_ - before;
    ++i;
  }
  state.counters["bytes_per_refresh"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(i));
}
BENCHMARK(BM_RefreshAfterOneRow)->Arg(1)->Arg(0)->ArgName("utf8")->Unit(benchmark::kMicrosecond);

// A list row shown through the engine (formatting included), then the
// refresh: what a list does for each new row.
void BM_ShowRowAndRefresh(benchmark::State& state) {
  Engine e;
  ListScreen list;
  NullOutput out;
  TerminalDisplay display(e.video, out, DisplaySettings{});
  e.engine.OPEN_SCREEN(list.def);
  display.Refresh();
  int i = 0;
  for (auto _ : state) {
    ShowRow(e, list, 1 + i % 15, i);
    display.Refresh();
    ++i;
  }
}
BENCHMARK(BM_ShowRowAndRefresh)->Unit(benchmark::kMicrosecond);

// The whole screen drawn again (start-up, after a resize).
void BM_FullRepaint(benchmark::State& state) {
  Engine e;
  ListScreen list;
  NullOutput out;
  TerminalDisplay display(e.video, out, DisplaySettings{});
  e.engine.OPEN_SCREEN(list.def);
  size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    display.Invalidate();
    const size_t before = out.bytes_;
    display.Refresh();
    bytes += out.bytes_ - before;
    ++n;
  }
  state.counters["bytes_per_refresh"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(n));
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bramble

BENCHMARK_MAIN();
