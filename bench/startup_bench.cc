// The program's start-up on a checkbook of a million transactions, to the
// moment its main menu waits for the first key: the whole program (opening
// and creating the data files, rebuilding missing key files, caching the
// transaction file and two of its keys, the rollback, the settings, the
// menu painted), on real files, with a headless screen and a keyboard that
// has no key to give, so that the menu then returns and the program ends.

#include <unistd.h>

#include <cstdio>

#include "app/program.h"
#include "app/talmore.h"
#include "bench/engine_peer.h"
#include "bench/suites.h"
#include "platform/headless_display.h"
#include "platform/scripted_keyboard.h"
#include "platform/speaker.h"
#include "platform/video_buffer.h"
#include "tools/settings_file.h"

namespace bramble::bench {
namespace {

// Runs the program in the current directory; the seconds until the main
// menu first asks for a key, and the instructions until then.
Measurement RunToMainMenu() {
  PosixFileSystem fs;
  SystemClock clock;
  VideoBuffer video;
  HeadlessDisplay display(video);
  ScriptedKeyboard keys;
  Speaker speaker(clock, nullptr);
  Measurement m;
  bool seen = false;
  Stopwatch watch;
  keys.set_end_hook([&] {
    if (seen) return;
    seen = true;
    m = watch.Done(1);
  });
  {
    Program program(Devices{fs, clock, video, display, keys, speaker}, RunOptions());
    TALMORE(program);
  }
  if (!seen) Die("the program ended before its main menu");
  if (display.Bytes(25, 1, 80) != std::string(80, ' ')) Die("the opening lines are still shown");
  return m;
}

void MakeStartupFixture(const RunContext& ctx) {
  CopyFiles(ctx.Fixture("engine_1m"), ctx.work_dir);
  {
    EngineSession s(ctx.work_dir);
    if (WriteSettings(s.engine, ctx.work_dir, "Benchmark checkbook", false) != 0) Die("cannot write the settings");
  }
  // The first start creates the files the fixture lacks.
  if (chdir(ctx.work_dir.c_str()) != 0) Die("cannot enter " + ctx.work_dir);
  RunToMainMenu();
}

Measurement Startup(const RunContext& ctx, bool delete_keys) {
  CopyFiles(ctx.Fixture("startup_1m"), ctx.work_dir);
  if (delete_keys) {
    for (const char* file : {"ZEPHSYS", "ZEPHTRAN", "ZEPHPAY", "ZEPHACNT", "ZEPHSTDT"})
      for (const char* key : {".K01", ".K02", ".K03"}) unlink((ctx.work_dir + "/" + file + key).c_str());
  }
  return RunToMainMenu();
}

}  // namespace

void AddStartupWorkloads(Suite& suite) {
  suite.fixtures.push_back({"startup_1m", {"engine_1m"}, MakeStartupFixture});
  suite.workloads.push_back({"startup_1m/engine", "startup_1m", "engine", "start", {"startup_1m"},
                             [](const RunContext& c) { return Startup(c, false); }});
  suite.workloads.push_back({"startup_1m_rebuild/engine", "startup_1m_rebuild", "engine", "start", {"startup_1m"},
                             [](const RunContext& c) { return Startup(c, true); }});
  suite.goals.push_back({"startup_1m", "to the main menu under 50 ms", false, "per op", 50.0});
}

}  // namespace bramble::bench
