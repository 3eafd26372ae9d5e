// The Linux terminal as the PC screen and keyboard: raw mode on /dev/tty,
// the alternate screen showing the video memory, keys through the decoder,
// suspend and resume, a too-small window, and the way back to a normal
// terminal for a shell and at exit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ansi_renderer.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace qz {

class VideoMemory;

// The error line for a program whose standard input or output is not a
// terminal, or "" when both are.
std::string StandardStreamsError(bool stdinIsTty, bool stdoutIsTty);

// Video mode from the environment: 7 (monochrome) when the terminal shows no
// colour (TERM=dumb, a non-empty NO_COLOR, or a TERM the renderer draws
// without colour), else 3. Any of them may be null (unset).
int VideoModeFor(const char* term, const char* colorTerm, const char* noColor);

// Whether a terminal of cols x rows can show the 80 x 25 screen. A size the
// terminal does not report (0) counts as large enough.
bool ScreenFits(int cols, int rows);
// What a too-small terminal shows instead of the screen.
std::string SizeNoticeText(int cols, int rows);

// Console text as a normal terminal shows it: CP437 as UTF-8, "\n" as CR LF,
// the bell left out (it was rung already), and a last line always ended.
std::string TranscriptToUtf8(std::string_view transcript);
// The bytes that take the terminal out of full screen and print the
// transcript, at most maxBytes long: a longer transcript loses its oldest lines.
std::string RestoreBytes(std::string_view transcript, size_t maxBytes);

// Milliseconds a key wait may sleep before the decoder must be ticked
// (-1: no deadline, wait for input).
int PollTimeoutMs(std::optional<uint64_t> deadlineMs, uint64_t nowMs);

// Moves decoded keystrokes into the queue. Ctrl-Z (0x1A) means "suspend" and
// is not queued; the result is how many of them there were.
int DrainKeys(KeyDecoder& decoder, std::deque<KeyStroke>& queue);

// One per program: the clean-up hook and the signal flags it relies on are
// process-wide.
class Terminal {
 public:
  explicit Terminal(VideoMemory& video);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The error line when stdin or stdout is not a terminal, else "".
  static std::string CheckStandardStreams();

  // Opens the terminal (no change to it yet) and registers the clean-up
  // hook that restores it. The error line, or "" on success.
  std::string Open(const std::string& path = "/dev/tty");
  int Fd() const { return fd_; }

  int VideoMode() const { return videoMode_; }
  bool FullScreen() const;

  // Raw mode (signals, echo, line editing and output processing off),
  // alternate screen; the next Present repaints everything.
  void EnterFullScreen();
  // Cooked mode, cursor shown, normal screen, and the console transcript
  // printed so that it stays readable there.
  void LeaveFullScreen();
  // Brings the terminal up to date with the video memory: resize, suspend
  // and resume first, then the changed cells and pending bells.
  void Present();
  // Ctrl-Z: normal terminal, process stopped; on continue back to full screen.
  void Suspend();
  // Refreshes the bytes the clean-up hook prints (normal context, before exit).
  void PrepareExit();
  // True when a resize, suspend or resume waits for Present.
  static bool EventsPending();

 private:
  void ApplyRaw();
  void CheckSize();
  void PublishRestoreBytes();
  void WriteOut(std::string_view bytes);

  VideoMemory& video_;
  int fd_ = -1;
  bool ownsFd_ = false;
  int videoMode_ = 3;
  TerminalCaps caps_;
  bool tooSmall_ = false;
  int cols_ = 0;
  int rows_ = 0;
  bool noticeShown_ = false;
  bool wasForeground_ = false;
  std::optional<Frame> shown_;  // what the terminal shows; empty = unknown
  std::string publishedTranscript_;
};

// The keystroke queue read from the terminal.
class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(Terminal& terminal) : terminal_(terminal) {}
  bool KeyAvailable() override;
  KeyStroke WaitKey() override;

 private:
  // Reads what the terminal has sent without blocking and decodes it.
  void Pump();

  Terminal& terminal_;
  KeyDecoder decoder_;
  std::deque<KeyStroke> queue_;
};

}  // namespace qz
