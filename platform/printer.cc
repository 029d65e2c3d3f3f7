/*
 * Turns the setting's text into either a Printer object or an error sentence, testing for no
 * value, then a queue prefix, then a slash. A QueuePrinter is built without contacting the print
 * system, so a queue name unknown there fails only at EndJob.
 */
#include "platform/printer.h"

#include <cstdlib>
#include <cstring>

#include "platform/device_printer.h"
#include "platform/queue_printer.h"

namespace bramble {

std::string SystemErrorText(int sys_errno) {
  // strerrordesc_np gives null for a number it does not know, which then reads like "error 9999".
  if (const char* d = strerrordesc_np(sys_errno)) return d;
  return "error " + std::to_string(sys_errno);
}

PrinterChoice PrinterFromSetting(std::optional<std::string_view> setting) {
  PrinterChoice c;
  if (!setting || setting->empty()) {
    c.printer = std::make_unique<QueuePrinter>("", false);
    return c;
  }
  const std::string_view v = *setting;
  for (std::string_view prefix : {"queue:", "raw:"}) {
    // substr stops at the end of v, so a value shorter than the prefix, such as "raw", simply
    // compares unequal.
    if (v.substr(0, prefix.size()) != prefix) continue;
    const std::string name(v.substr(prefix.size()));
    if (name.empty() || name[0] == '-') {
      c.error = "BRAMBLESTOCK_PRINTER: \"" + std::string(v) + "\" names no print queue";
    } else {
      c.printer = std::make_unique<QueuePrinter>(name, prefix == "raw:");
    }
    return c;
  }
  if (v.find('/') == std::string_view::npos) {
    c.error = "BRAMBLESTOCK_PRINTER: \"" + std::string(v) +
              "\" is none of queue:NAME, raw:NAME or a path (a path has a '/', such as ./printer.txt)";
    return c;
  }
  c.printer = std::make_unique<DevicePrinter>(std::string(v));
  return c;
}

PrinterChoice PrinterFromEnvironment() {
  const char* v = std::getenv("BRAMBLESTOCK_PRINTER");
  return PrinterFromSetting(v ? std::optional<std::string_view>(v) : std::nullopt);
}

}  // namespace bramble
