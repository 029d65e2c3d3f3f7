/*
 * Reads bytes from the terminal into pending_ and decodes keys from its front, one sequence at a
 * time. Start() asks which key protocol the terminal knows and switches it on, keeping any keys
 * typed meanwhile. WaitAndRead() is the one place that polls and reads; it also stamps the arrival
 * time, from which DecodeFront() judges whether an unfinished sequence has waited long enough.
 * ReadKey() and PeekKey() share that buffer, but only ReadKey() removes the key it reports. Once
 * ended_ is set it stays set, and keys already buffered are still delivered first.
 */
#include "platform/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/speaker.h"

namespace bramble {
namespace {

// Two questions in one write: the keyboard protocol's flags, then the device attributes. Terminals
// without the protocol commonly still answer the second, which ends the wait early.
constexpr char kKittyQuery[] = "\x1b[?u\x1b[c";
constexpr char kKittyPush[] = "\x1b[>1u";
constexpr char kKittyPop[] = "\x1b[<u";
constexpr char kModifyOtherKeysOn[] = "\x1b[>4;2m";
constexpr char kModifyOtherKeysOff[] = "\x1b[>4m";
constexpr size_t kReadChunk = 4096;

// CSI ? ... <final>: the form of the two answers the start-up waits for.
bool IsPrivateReply(std::string_view reply, char final_byte) {
  return reply.size() >= 4 && reply.substr(0, 3) == "\x1b[?" && reply.back() == final_byte;
}

}  // namespace

int TerminalKeyboardOptions::EscDelayFrom(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return 50;
  char* end = nullptr;
  const long ms = std::strtol(escdelay, &end, 10);
  // Trailing text makes the value invalid, so "20ms" gives 50. A plain "0" becomes 1, and a number
  // too large for long is held at its limit by strtol and ends up as 5000.
  if (*end != '\0') return 50;
  if (ms < 1) return 1;
  if (ms > 5000) return 5000;
  return static_cast<int>(ms);
}

bool TerminalKeyboardOptions::IsLinuxConsole(const char* term) {
  return term != nullptr && std::string_view(term).substr(0, 5) == "linux";
}

TerminalKeyboard::TerminalKeyboard(int in_fd, int out_fd, Clock& clock, Speaker* speaker,
                                   TerminalKeyboardOptions options)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      clock_(clock),
      speaker_(speaker),
      options_(options),
      decoder_(KeyDecoderOptions{options.linux_console}),
      break_hook_([] { std::raise(SIGINT); }) {}

bool TerminalKeyboard::WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

KeyProtocol TerminalKeyboard::Start(const AddUndo& add_undo) {
  protocol_ = KeyProtocol::kLegacy;
  if (options_.legacy_only) return protocol_;
  if (!WriteAll(kKittyQuery)) return protocol_;

  // Collect bytes until the answer to CSI c, setting the answers aside and
  // keeping everything else (keys typed meanwhile) for ReadKey.
  const int64_t deadline = clock_.MonotonicMs() + options_.reply_timeout_ms;
  std::string staged;
  bool kitty = false, answered = false;
  while (!answered) {
    const int64_t left = deadline - clock_.MonotonicMs();
    if (left <= 0) break;
    // WaitAndRead() appends to pending_, so the bytes beyond the old size are the new ones. They
    // move to staged, where answers can be picked out without disturbing keys that were already
    // waiting.
    const size_t before = pending_.size();
    const Fill fill = WaitAndRead(static_cast<int>(left));
    if (fill == Fill::kEnded) break;
    staged.append(pending_, before, std::string::npos);
    pending_.resize(before);
    for (;;) {
      // With timed_out false a lone Esc stays incomplete, since the rest of an answer may still be
      // on its way.
      const DecodedKey d = decoder_.Decode(staged, /*timed_out=*/false);
      if (d.kind == DecodeKind::kNone || d.kind == DecodeKind::kIncomplete) break;
      const std::string_view seq(staged.data(), d.length);
      if (d.kind == DecodeKind::kReply) {
        if (IsPrivateReply(seq, 'u')) kitty = true;
        if (IsPrivateReply(seq, 'c')) answered = true;
      } else {
        pending_.append(seq);
      }
      staged.erase(0, d.length);
    }
  }
  // An unfinished tail goes back behind the keys kept so far, so the order of typing holds and
  // ReadKey() can complete it.
  pending_ += staged;

  if (kitty) {
    // The undo string is registered before the protocol is switched on, so that ending the program
    // between the two steps does not leave it on.
    add_undo(kKittyPop, kKittyPush);
    if (WriteAll(kKittyPush)) protocol_ = KeyProtocol::kKitty;
  } else {
    add_undo(kModifyOtherKeysOff, kModifyOtherKeysOn);
    if (WriteAll(kModifyOtherKeysOn)) protocol_ = KeyProtocol::kModifyOtherKeys;
  }
  return protocol_;
}

TerminalKeyboard::Fill TerminalKeyboard::WaitAndRead(int wait_ms) {
  if (ended_) return Fill::kEnded;
  pollfd pfd{in_fd_, POLLIN, 0};
  const int r = poll(&pfd, 1, wait_ms < 0 ? -1 : wait_ms);
  // A signal is reported to the caller and is not retried here, since its handler may have set a
  // flag the caller waits for.
  if (r < 0) return errno == EINTR ? Fill::kInterrupted : (ended_ = true, Fill::kEnded);
  if (r == 0) return Fill::kNothing;
  // A hang-up or error without POLLNVAL goes on to read(), which still hands over remaining bytes
  // before it reports the end.
  if (pfd.revents & POLLNVAL) {
    ended_ = true;
    return Fill::kEnded;
  }
  char buf[kReadChunk];
  const ssize_t n = read(in_fd_, buf, sizeof buf);
  if (n > 0) {
    pending_.append(buf, static_cast<size_t>(n));
    last_arrival_ms_ = clock_.MonotonicMs();
    return Fill::kData;
  }
  if (n < 0 && errno == EINTR) return Fill::kInterrupted;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Fill::kNothing;
  ended_ = true;  // end of input (hang-up) or a read error
  return Fill::kEnded;
}

void TerminalKeyboard::ReadAvailable() {
  while (WaitAndRead(0) == Fill::kData) {
  }
}

DecodedKey TerminalKeyboard::DecodeFront() {
  // After the end of input nothing can complete a sequence, so it is settled at once. Otherwise
  // the delay counts from the last arrival, not from the sequence's first byte.
  const bool timed_out =
      ended_ || clock_.MonotonicMs() - last_arrival_ms_ >= options_.esc_delay_ms;
  return decoder_.Decode(pending_, timed_out, state_.num_lock());
}

void TerminalKeyboard::Beep() {
  if (speaker_) speaker_->BEEP();
}

void TerminalKeyboard::Break() {
  if (break_hook_) break_hook_();
}

KeyEvent TerminalKeyboard::ReadKey(int timeout_ms) {
  const int64_t start = clock_.MonotonicMs();
  for (;;) {
    // Buffered input is decoded before any waiting, so a key that has already arrived is returned
    // even if the timeout has passed or a wake flag is set.
    const DecodedKey d = DecodeFront();
    switch (d.kind) {
      case DecodeKind::kKey:
        Drop(d.length);
        state_.NoteModifiers(d.modifiers);
        return {KeyStatus::kKey, d.code};
      case DecodeKind::kBreak:
        Drop(d.length);
        Break();
        return {KeyStatus::kInterrupted, 0};
      case DecodeKind::kUnmappable:
        Drop(d.length);
        Beep();
        continue;
      case DecodeKind::kIgnored:
      case DecodeKind::kReply:
        Drop(d.length);
        continue;
      case DecodeKind::kNone:
      case DecodeKind::kIncomplete:
        // This leaves only the switch; the loop goes on below to wait for more bytes.
        break;
    }
    if (ended_) return {KeyStatus::kEnded, 0};

    const int64_t now = clock_.MonotonicMs();
    int64_t wait = -1;
    if (timeout_ms >= 0) {
      wait = start + timeout_ms - now;
      if (wait <= 0) return {KeyStatus::kTimeout, 0};
    }
    if (d.kind == DecodeKind::kIncomplete) {
      // Wake when the Esc delay runs out, to settle the unfinished sequence.
      int64_t esc_left = last_arrival_ms_ + options_.esc_delay_ms - now;
      // The delay may have run out since DecodeFront() read the clock. With a delay of 50 and the
      // last byte 20 ms old the wait is at most 30 ms, and it never drops below 1.
      if (esc_left < 1) esc_left = 1;
      if (wait < 0 || esc_left < wait) wait = esc_left;
    }
    if (wake_check_) {
      if (wake_check_()) return {KeyStatus::kInterrupted, 0};
      // The wait is cut into slices because a signal that arrives between the check and poll()
      // would not interrupt poll(); the next round then sees its flag.
      if (wait < 0 || wait > kWakeSliceMs) wait = kWakeSliceMs;
    }
    if (WaitAndRead(static_cast<int>(wait)) == Fill::kInterrupted) {
      return {KeyStatus::kInterrupted, 0};
    }
  }
}

Keycode TerminalKeyboard::PeekKey() {
  // Takes in all that has arrived without waiting, so a key not yet read from the descriptor is
  // seen too.
  ReadAvailable();
  for (;;) {
    const DecodedKey d = DecodeFront();
    switch (d.kind) {
      case DecodeKind::kKey:
        // The key stays at the front of pending_ and its modifiers are not noted; both are left to
        // the ReadKey() that takes it.
        return d.code;
      case DecodeKind::kBreak:
        // A break is removed and acted on even by a peek, so it takes effect while a program only
        // polls for keys, and the caller sees no key.
        Drop(d.length);
        Break();
        return 0;
      case DecodeKind::kUnmappable:
        Drop(d.length);
        Beep();
        continue;
      case DecodeKind::kIgnored:
      case DecodeKind::kReply:
        Drop(d.length);
        continue;
      case DecodeKind::kNone:
      case DecodeKind::kIncomplete:
        return 0;
    }
  }
}

}  // namespace bramble
