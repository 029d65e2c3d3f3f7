#include "errorstate/halt_sequence.h"

#include <cstdio>
#include <cstdlib>

namespace bramble {

HaltSequence::HaltSequence(FileSystem& fs, Clock& clock, OpenFiles& open_files)
    : fs_(fs), clock_(clock), open_files_(open_files), presenter_(PresentHaltAsText),
      exit_([](int code) { std::exit(code); }) {}

void HaltSequence::Halt(int code, const std::string& context, const IoError& dos,
                        const std::string& stored_text) {
  HaltFacts facts{code, context, dos, stored_text, clock_.Now()};
  std::string report = HaltReportText(facts);
  // The dump is written before anything is shown, so that a failure while
  // showing the window still leaves the report behind.
  AppendToDump(fs_, report + DumpAppendix(open_files_, dos));
  if (presenter_) presenter_(facts, report);
  if (release_) release_();
  exit_(255);
  std::_Exit(255);
}

void PresentHaltAsText(const HaltFacts&, const std::string& report) {
  std::string text = "Program Halt\n";
  for (char c : report)
    if (c != '\r') text.push_back(c);
  std::fputs(text.c_str(), stderr);
}

}  // namespace bramble
