// bramblestock-helpc SOURCE OUTPUT: compiles help source into a help file.
// Exit codes: 0 written, 1 a compile error (reported as SOURCE:LINE: text),
// 2 wrong arguments or a file that cannot be read or written.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/help_compiler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bramblestock-helpc SOURCE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "bramblestock-helpc: cannot read %s\n", argv[1]);
    return 2;
  }
  std::ostringstream source;
  source << in.rdbuf();
  std::string file;
  bramble::HelpCompileError error;
  if (!bramble::CompileHelp(source.str(), &file, &error)) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], error.line, error.message.c_str());
    return 1;
  }
  // Written under a temporary name and renamed, so a failed run never
  // leaves a half-written help file behind.
  const std::string temp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "bramblestock-helpc: cannot write %s\n", temp.c_str());
      std::remove(temp.c_str());
      return 2;
    }
  }
  if (std::rename(temp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "bramblestock-helpc: cannot write %s\n", argv[2]);
    std::remove(temp.c_str());
    return 2;
  }
  return 0;
}
