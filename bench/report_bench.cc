// Report output: a report of N detail lines (the transaction report's
// shape: date, check number, payee, amount, cancel flag, category through
// their pictures, paged at 51 lines with header and footer) written to a
// file by the report engine, against the same bytes built the same way
// and written with buffered stdio (fwrite); and the same report to the
// console (the screen, scrolling). Counters: bytes per second and the
// growth of the process's peak memory during the run (VmHWM after
// resetting it), which must not grow with N.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/process_memory.h"
#include "errorstate/errors.h"
#include "errorstate/open_files.h"
#include "platform/clock.h"
#include "platform/fake_printer.h"
#include "platform/posix_file_system.h"
#include "platform/video_buffer.h"
#include "runtime/console_output.h"
#include "runtime/report_output.h"
#include "runtime/standard_printer.h"
#include "screen/picture_compiler.h"
#include "screen/screen_engine.h"

namespace bramble {
namespace {

constexpr Picture kDate = Pic("@d1");
constexpr Picture kAmount = Pic("@n-9.2");

const std::string kHeaderImage = std::string(30, ' ') + "Transaction Report\n\r" + std::string(67, ' ') +
                                 "\n\r" + std::string(42, ' ') + "\n\n\r" + std::string(71, '-') + "\n\n\r\r";
const DetailDecl kHeader{kHeaderImage, 7, {{50 + 25, 10}}};
const std::string kDetailImage = std::string(79, ' ') + "\n\r\r";
const DetailDecl kDetail{kDetailImage, 1, {{0, 8, &kDate}, {10, 4}, {17, 30}, {49, 9, &kAmount}, {60, 1}, {64, 15}}};
const DetailDecl kFooter{"\n\r\f\r\r", 1, {}};
const ReportDecl kReport{51, &kHeader, &kFooter};

std::string TempPath() {
  return (std::filesystem::temp_directory_path() / ("bramble-report-bench-" + std::to_string(getpid()))).string();
}

// The line values of transaction i.
struct Row {
  int32_t date;
  std::string check, payee, category;
  double amount;
  const char* cancel;
};
Row RowOf(int64_t i) {
  return {69035 + static_cast<int32_t>(i % 3000), std::to_string(1000 + i % 9000), "Payee " + std::to_string(i % 500),
          i % 7 ? "Household" : "Car", (i % 3 ? -1.0 : 1.0) * static_cast<double>(i % 100000) / 100.0,
          i % 2 ? "Y" : " "};
}

struct Rig {
  Errors errors;
  OpenFiles open_files;
  PosixFileSystem fs;
  FakePrinter fake_printer;
  StandardPrinter printer{fake_printer, errors};
  VideoBuffer video;
  FakeClock clock;
  ScreenEngine screen{video, errors, clock, false};
  Console console{screen};
  ReportOutput out{fs, errors, open_files, printer, console};
  uint8_t device[40];
  VarRef name = VarRef::String(device, 40);
};

void RunReport(Rig& rig, const std::string& device, int64_t n) {
  Assign(rig.name, Value::Text(device));
  Report report(kReport, {{}, {}, rig.name});
  ReportDetail detail(kDetail, &report);
  rig.out.RPT_OPEN(report);
  for (int64_t i = 0; i < n; ++i) {
    const Row r = RowOf(i);
    detail.field(0).Set(Value::Long(r.date));
    detail.field(1).Set(Value::Text(r.check));
    detail.field(2).Set(Value::Text(r.payee));
    detail.field(3).Set(Value::Decimal(r.amount));
    detail.field(4).Set(Value::Text(r.cancel));
    detail.field(5).Set(Value::Text(r.category));
    rig.out.RPT_PRINT(detail);
  }
  rig.out.RPT_CLOSE(report);
}

// The same bytes, each line built with the same pictures, through fwrite.
void RunStdio(const std::string& path, int64_t n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::string header = kHeaderImage;
  std::string line = kDetailImage;
  auto put = [&line](size_t at, size_t width, const std::string& text) {
    std::memset(&line[at], ' ', width);
    std::memcpy(&line[at], text.data(), std::min(width, text.size()));
  };
  int body = 0;
  std::fwrite(header.data(), 1, header.size(), f);
  for (int64_t i = 0; i < n; ++i) {
    if (body == 51) {
      std::fwrite("\r\n\r\f\r\r", 1, 6, f);
      std::fwrite(header.data(), 1, header.size(), f);
      body = 0;
    }
    const Row r = RowOf(i);
    put(0, 8, FormatPicture(Value::Long(r.date), kDate));
    put(10, 4, r.check);
    put(17, 30, r.payee);
    put(49, 9, FormatPicture(Value::Decimal(r.amount), kAmount));
    put(60, 1, r.cancel);
    put(64, 15, r.category);
    std::fwrite(line.data(), 1, line.size(), f);
    ++body;
  }
  const std::string feeds = "\r" + std::string(static_cast<size_t>(51 - body), '\n');
  std::fwrite(feeds.data(), 1, feeds.size(), f);
  std::fwrite("\n\r\f\r\r", 1, 5, f);
  std::fclose(f);
}

void Measure(benchmark::State& state, const std::function<void()>& run, const std::string& path) {
  long growth = 0;
  for (auto _ : state) {
    bench::ResetPeak();
    const long before = bench::ResidentKiB();
    run();
    growth = std::max(growth, bench::PeakKiB() - before);
  }
  const auto bytes = path.empty() ? 0 : static_cast<int64_t>(std::filesystem::file_size(path));
  state.SetBytesProcessed(bytes * state.iterations());
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["peak_growth_KiB"] = static_cast<double>(growth);
  if (!path.empty()) std::filesystem::remove(path);
}

void BM_ReportToFile(benchmark::State& state) {
  Rig rig;
  const std::string path = TempPath();
  Measure(state, [&] { RunReport(rig, path, state.range(0)); }, path);
}

void BM_StdioSameBytes(benchmark::State& state) {
  const std::string path = TempPath();
  Measure(state, [&] { RunStdio(path, state.range(0)); }, path);
}

void BM_ReportToConsole(benchmark::State& state) {
  Rig rig;
  Measure(state, [&] { RunReport(rig, "CON", state.range(0)); }, "");
  state.SetItemsProcessed(state.range(0) * state.iterations());
}

BENCHMARK(BM_ReportToFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioSameBytes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportToConsole)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bramble

BENCHMARK_MAIN();
