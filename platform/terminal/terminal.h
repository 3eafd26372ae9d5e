// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux terminal as the PC screen and keyboard: raw mode on /dev/tty,
// the alternate screen showing the video memory, keys through the decoder,
// suspend and resume, a too-small window, the character set of the locale,
// and the way back to a normal terminal for a shell and at exit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/full_screen_terminal.h"
#include "platform/terminal/ansi_renderer.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard.h"

namespace qz {

class VideoMemory;

// The error line for a program whose standard input or output is not a
// terminal, or "" when both are.
std::string StandardStreamsError(bool stdinIsTty, bool stdoutIsTty);

// Video mode from the environment: 7 (monochrome) when the terminal shows no
// colour (TERM=dumb, a non-empty NO_COLOR, or a TERM the renderer draws
// without colour), else 3. Any of them may be null (unset).
int VideoModeFor(const char* term, const char* colorTerm, const char* noColor);

// The smallest terminal that runs full screen: 80 x 24 shows rows 0 to 23 of
// the 80 x 25 screen (row 24 holds no more than the port dialog's bottom
// frame); what is written to row 24 shows once the terminal is tall enough.
inline constexpr int kMinRows = 24;

// Whether a terminal of cols x rows can show the screen (at least 80 x 24).
// A size the terminal does not report (0) counts as large enough.
bool ScreenFits(int cols, int rows);
// The rows of the screen a terminal of `rows` rows shows (24 or 25).
int ShownRows(int rows);
// What a too-small terminal shows instead of the screen (ASCII only when the
// terminal is not UTF-8).
std::string SizeNoticeText(int cols, int rows, bool utf8 = true);
// The notice as the terminal shows it: wrapped at its words into at most
// `rows` lines of at most `cols` characters, in a shorter wording where the
// whole one does not fit, and cut where not even the shortest does.
std::vector<std::string> SizeNoticeLines(int cols, int rows, bool utf8 = true);

// Whether the character set of a codeset name (nl_langinfo(CODESET)) or of
// the codeset part of a locale name ("de_DE.UTF-8@euro") is UTF-8.
bool CodesetIsUtf8(std::string_view codeset);
bool LocaleNameIsUtf8(std::string_view locale);
// Whether the locale's character set is UTF-8: setlocale(LC_CTYPE, "") and
// nl_langinfo(CODESET); a locale that is not installed is judged by the name
// the environment gives it (LC_ALL, LC_CTYPE, LANG). The program's own
// locale is left as it was.
bool LocaleIsUtf8();

// Console text as a normal terminal shows it: CP437 as UTF-8 (as the nearest
// ASCII without UTF-8), "\n" as CR LF, the bell left out (it was rung
// already), and a last line always ended.
std::string TranscriptText(std::string_view transcript, bool utf8 = true);
// The bytes that take the terminal out of full screen and print the
// transcript, at most maxBytes long: a longer transcript loses its oldest lines.
std::string RestoreBytes(std::string_view transcript, size_t maxBytes, const TerminalCaps& caps = {});

// Milliseconds a key wait may sleep before the decoder must be ticked
// (-1: no deadline, wait for input).
int PollTimeoutMs(std::optional<uint64_t> deadlineMs, uint64_t nowMs);

// What DrainKeys met besides keys.
enum class KeyControl { None, Suspend, Interrupt };
// Moves decoded keystrokes into the queue. Ctrl-C (0x03) and Ctrl-Z (0x1A)
// are no keys: the terminal turns them into SIGINT and SIGTSTP, and should
// one arrive as a byte all the same, the first of them ends the drain as
// Interrupt or Suspend and the keys after it are dropped. With `drop` (the
// size notice shows) no key is queued at all.
KeyControl DrainKeys(KeyDecoder& decoder, std::deque<KeyStroke>& queue, bool drop = false);

// One per program: the clean-up hook and the signal flags it relies on are
// process-wide.
class Terminal : public FullScreenTerminal {
 public:
  explicit Terminal(VideoMemory& video);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The error line when stdin or stdout is not a terminal, else "".
  static std::string CheckStandardStreams();
  // The error line when the terminal cannot place the cursor (TERM unset,
  // "dumb", or a terminfo entry without cursor addressing), else "".
  static std::string CheckCursorAddressing();

  // Opens the terminal (no change to it yet), registers the clean-up hook
  // that restores it (and gives it back to our process group when a program
  // we started holds it) and takes the stops (signals.h): full screen is left
  // before the stop and comes back after. The error line, or "" on success.
  std::string Open(const std::string& path = "/dev/tty");
  int Fd() const override { return fd_; }

  int VideoMode() const { return videoMode_; }
  bool FullScreen() const;

  // Raw mode (echo, line editing and output processing off; of the signal
  // keys only Ctrl-C and Ctrl-Z), alternate screen; the next Present
  // repaints everything. From the background it first waits, stopped, for
  // the foreground.
  void EnterFullScreen() override;
  // Cooked mode, cursor shown, normal screen, and the console transcript
  // printed so that it stays readable there.
  void LeaveFullScreen() override;
  // Brings the terminal up to date with the video memory: resize, suspend
  // and resume first, then the changed cells and pending bells. A stop
  // request is taken here unless stops are held (platform/host/signals.h).
  void Present();
  // Ctrl-Z: normal terminal, process stopped; on continue back to full
  // screen. The input typed meanwhile is dropped, before and after the stop.
  void Suspend();
  // How many times the pending input was dropped (the keyboard drops what
  // its decoder holds with it).
  uint32_t InputDrops() const { return inputDrops_; }
  // Refreshes the bytes the clean-up hook prints (normal context, before exit).
  void PrepareExit() override;
  // True when a resize, suspend or resume waits for Present.
  static bool EventsPending();
  // True while the size notice stands in for the screen: keys are dropped.
  bool NoticeShowing() const { return FullScreen() && tooSmall_; }
  // Called when the screen comes back in place of the size notice, before it
  // is drawn: the keyboard reads and drops what was typed at the notice.
  void SetNoticeEndHook(std::function<void()> hook) { noticeEnd_ = std::move(hook); }

 private:
  void ApplyRaw();
  bool Foreground() const;  // our process group has the terminal (or it has none)
  void DropInput();
  void CheckSize();
  void PublishRestoreBytes();
  // Sends the bytes after what still waits; while the box is driven nothing
  // waits for a terminal that does not read: the rest stays for later.
  void WriteOut(std::string_view bytes);
  // Sends what waits; false when some of it still does.
  bool Flush();
  void FlushOrDrop();

  VideoMemory& video_;
  int fd_ = -1;
  bool ownsFd_ = false;
  int videoMode_ = 3;
  TerminalCaps caps_;
  bool tooSmall_ = false;
  int cols_ = 0;
  int rows_ = 0;
  bool noticeShown_ = false;  // the notice for the current size has been sent
  bool noticeUp_ = false;     // the terminal shows the notice, not the screen
  std::function<void()> noticeEnd_;
  uint32_t inputDrops_ = 0;
  std::optional<Frame> shown_;  // what the terminal shows, or will once `pending_` is sent; empty = unknown
  std::string pending_;         // bytes the terminal has not taken yet
  std::string publishedTranscript_;
};

// The keystroke queue read from the terminal.
class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(Terminal& terminal);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;
  bool KeyAvailable() override;
  KeyStroke WaitKey() override;

 private:
  // Reads what the terminal has sent without blocking and decodes it; keys
  // are dropped while the size notice shows, or with `noticeEnd` (the notice
  // is giving way to the screen, the typed bytes and a half-read sequence
  // with it).
  void Pump(bool noticeEnd = false);

  Terminal& terminal_;
  KeyDecoder decoder_;
  std::deque<KeyStroke> queue_;
  uint32_t drops_ = 0;
};

}  // namespace qz
