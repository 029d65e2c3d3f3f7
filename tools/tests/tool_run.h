#ifndef BRAMBLE_TOOLS_TESTS_TOOL_RUN_H_
#define BRAMBLE_TOOLS_TESTS_TOOL_RUN_H_

// Runs a companion program as a user does, through the shell, and keeps
// its exit code and what it said (standard output and error together).

#include <sys/wait.h>

#include <cstdio>
#include <initializer_list>
#include <string>

namespace bramble {

struct Ran {
  int code = -1;     // the exit code; -1 when it did not exit by itself
  std::string said;  // standard output and error
};

// The text as one word of the shell.
inline std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline Ran Shell(const std::string& command) {
  Ran ran;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return ran;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) ran.said.append(buf, n);
  const int status = pclose(p);
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// The program with the arguments, each one word.
inline Ran RunProgram(const std::string& program, std::initializer_list<std::string> args) {
  std::string command = Quoted(program);
  for (const std::string& a : args) command += " " + Quoted(a);
  return Shell(command);
}

}  // namespace bramble

#endif  // BRAMBLE_TOOLS_TESTS_TOOL_RUN_H_
