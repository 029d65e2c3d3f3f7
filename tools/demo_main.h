#ifndef BRAMBLE_TOOLS_DEMO_MAIN_H_
#define BRAMBLE_TOOLS_DEMO_MAIN_H_

// The command line of the terminal demos:
//   NAME [--log FILE] [--legacy-keys]
// --log appends the demo's notes to FILE; --legacy-keys asks the terminal
// for no key protocol. Exit code 2 for other arguments.

#include <cstdio>
#include <cstring>

namespace bramble {

// Makes Demo(log, legacy_keys) and returns what its Run() returns.
template <typename Demo>
int RunDemo(int argc, char** argv, const char* name) {
  FILE* log = nullptr;
  bool legacy = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      log = std::fopen(argv[++i], "a");
    } else if (std::strcmp(argv[i], "--legacy-keys") == 0) {
      legacy = true;
    } else {
      std::fprintf(stderr, "usage: %s [--log FILE] [--legacy-keys]\n", name);
      return 2;
    }
  }
  int rc;
  {
    Demo demo(log, legacy);
    rc = demo.Run();
  }
  if (log != nullptr) std::fclose(log);
  return rc;
}

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_DEMO_MAIN_H_
