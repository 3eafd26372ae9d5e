// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/host/signals.h"
#include "platform/host/words.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/output_stream.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/video.h"

namespace qz {

namespace {

// Process-wide state that the signal handlers and the clean-up hook read.
std::atomic<bool> resizeFlag{false};
std::atomic<int> ttyFd{-1};
std::atomic<bool> fullScreenActive{false};
// The open terminal, which takes the stops (signals.h) by leaving full screen first.
std::atomic<Terminal*> openTerminal{nullptr};
struct termios originalMode;

// The bytes the clean-up hook writes, double-buffered so that the hook
// always finds a complete copy while a new one is being prepared.
constexpr size_t kRestoreMax = 32 * 1024;
char restoreBuffer[2][kRestoreMax];
std::atomic<size_t> restoreLength[2];
std::atomic<int> restoreIndex{0};

void OnResize(int) { resizeFlag.store(true); }

// SA_RESTART restarts the interrupted calls (poll/ppoll still wake with EINTR).
void SetHandler(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

// Writes everything, async-signal-safe; gives up when the terminal is gone.
void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      // SIGTTOU (TOSTOP set, we are in the background): the write would
      // raise it again at once; the screen is repainted after the stop.
      if (StopRequested() && tcgetpgrp(fd) != getpgrp()) return;
      if (SignalPending()) return;
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
    } else {
      return;
    }
  }
}

// Takes the terminal out of full screen with the given bytes; false when it
// was not in full screen (so the way out is taken once).
bool LeaveWith(const char* bytes, size_t size) {
  const int fd = ttyFd.load();
  if (fd < 0 || !fullScreenActive.exchange(false)) return false;
  WriteAll(fd, bytes, size);
  tcsetattr(fd, TCSANOW, &originalMode);
  return true;
}

void TakeStop() {
  if (Terminal* terminal = openTerminal.load()) terminal->Present();
}

// Set while a program we started may hold the terminal as its foreground group.
std::atomic<bool> reclaimForeground{false};

// Gives the terminal back to our process group (a crash or a signal while the
// shell runs), without being stopped for touching it from the background.
void ReclaimForeground(int fd) {
  if (fd < 0 || tcgetpgrp(fd) == getpgrp()) return;
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(fd, getpgrp());
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void RestoreHook() {
  if (reclaimForeground.load()) ReclaimForeground(ttyFd.load());
  const int i = restoreIndex.load();
  LeaveWith(restoreBuffer[i], restoreLength[i].load());
}

uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
}

// The terminal has gone: end the program as a hang-up would.
[[noreturn]] void HangUp() {
  raise(SIGHUP);
  CheckPendingSignals();
  RunCleanupHooks();
  _exit(128 + SIGHUP);
}

// Characters in UTF-8 text (the notice's characters are one column each).
size_t Columns(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kCtrlZ = 0x1A;

// The name the environment gives the character-type locale ("" for none).
std::string_view CtypeLocaleName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

// ASCII letters compared without regard to case, whatever the locale.
bool SameLetters(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string StandardStreamsError(bool stdinIsTty, bool stdoutIsTty) {
  if (stdinIsTty && stdoutIsTty) return "";
  const char* what = !stdinIsTty && !stdoutIsTty ? "standard input and output are not terminals"
                     : !stdinIsTty               ? "standard input is not a terminal"
                                                 : "standard output is not a terminal";
  return std::string("qzcheck: ") + what + "; run qzcheck in a terminal of at least 80 x 24";
}

int VideoModeFor(const char* term, const char* colorTerm, const char* noColor) {
  // A terminal that shows no colour at all counts as a monochrome adapter,
  // so that the program keeps to the attributes such a screen can show.
  const bool noColorSet = noColor != nullptr && noColor[0] != '\0';
  return CapsFromEnvironment(term, colorTerm, noColorSet).colour == TerminalCaps::Colour::Mono ? 7 : 3;
}

bool ScreenFits(int cols, int rows) {
  if (cols <= 0 || rows <= 0) return true;
  return cols >= kScreenCols && rows >= kMinRows;
}

int ShownRows(int rows) { return rows <= 0 ? kScreenRows : std::clamp(rows, kMinRows, kScreenRows); }

std::string SizeNoticeText(int cols, int rows, bool utf8) {
  return std::string("QZCHECK needs a terminal of at least 80 x 24 ") + (utf8 ? "\xE2\x80\x94" : "-") + " now " +
         std::to_string(cols) + "x" + std::to_string(rows);
}

std::vector<std::string> SizeNoticeLines(int cols, int rows, bool utf8) {
  const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
  const std::string texts[] = {SizeNoticeText(cols, rows, utf8), "QZCHECK needs 80 x 24, now " + size,
                               "needs 80x24, now " + size, "needs 80x24", "80x24"};
  const size_t width = static_cast<size_t>(std::max(cols, 1));
  const size_t height = static_cast<size_t>(std::max(rows, 1));
  std::vector<std::string> lines;
  for (const std::string& text : texts) {
    lines = WrapWords(text, width, Columns);  // the notice's words are one blank apart
    if (lines.size() <= height &&
        std::all_of(lines.begin(), lines.end(), [width](const std::string& l) { return Columns(l) <= width; })) {
      return lines;
    }
  }
  // Not even the shortest fits at its words: cut it into pieces of the width.
  lines.clear();
  const std::string& last = texts[std::size(texts) - 1];
  for (size_t at = 0; at < last.size() && lines.size() < height; at += width) lines.push_back(last.substr(at, width));
  return lines;
}

bool CodesetIsUtf8(std::string_view codeset) { return SameLetters(codeset, "UTF-8") || SameLetters(codeset, "UTF8"); }

bool LocaleNameIsUtf8(std::string_view locale) {
  const size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = locale.substr(dot + 1);
  return CodesetIsUtf8(codeset.substr(0, codeset.find('@')));
}

bool LocaleIsUtf8() {
  const char* current = setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8;
  if (setlocale(LC_CTYPE, "") != nullptr) {
    utf8 = CodesetIsUtf8(nl_langinfo(CODESET));
  } else {
    utf8 = LocaleNameIsUtf8(CtypeLocaleName());
  }
  setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

std::string TranscriptText(std::string_view transcript, bool utf8) {
  std::string out;
  bool lineStart = true;
  for (const char c : transcript) {
    const auto ch = static_cast<uint8_t>(c);
    switch (ch) {
      case '\n':
        out += "\r\n";
        lineStart = true;
        continue;
      case '\a':
        continue;
      case '\r':
        out += '\r';
        break;
      case '\b':
        out += '\b';
        break;
      default:
        if (utf8) {
          out += Cp437Glyph(ch);
        } else {
          out += Cp437ToAscii(ch);
        }
        break;
    }
    lineStart = false;
  }
  if (!lineStart) out += "\r\n";
  return out;
}

std::string RestoreBytes(std::string_view transcript, size_t maxBytes, const TerminalCaps& caps) {
  std::string head = LeaveFullScreenSequence(caps);
  std::string body = TranscriptText(transcript, caps.utf8);
  const size_t room = maxBytes > head.size() ? maxBytes - head.size() : 0;
  if (body.size() > room) {
    // Keep whole lines only: start after the first line end in the kept tail.
    const size_t cut = body.size() - room;
    const size_t nl = body.find('\n', cut - 1);
    body = nl == std::string::npos ? std::string() : body.substr(nl + 1);
  }
  if (head.size() > maxBytes) head.resize(maxBytes);
  return head + body;
}

int PollTimeoutMs(std::optional<uint64_t> deadlineMs, uint64_t nowMs) {
  if (!deadlineMs) return -1;
  if (*deadlineMs <= nowMs) return 0;
  return static_cast<int>(std::min<uint64_t>(*deadlineMs - nowMs, 60'000));
}

KeyControl DrainKeys(KeyDecoder& decoder, std::deque<KeyStroke>& queue, bool drop) {
  KeyStroke k;
  while (decoder.Pop(k)) {
    if (k.ch == kCtrlC || k.ch == kCtrlZ) {
      const KeyControl control = k.ch == kCtrlC ? KeyControl::Interrupt : KeyControl::Suspend;
      // What was typed after it is not for us.
      while (decoder.Pop(k)) {
      }
      return control;
    }
    if (!drop) queue.push_back(k);
  }
  return KeyControl::None;
}

// ---------------------------------------------------------------------------

Terminal::Terminal(VideoMemory& video) : video_(video) {}

Terminal::~Terminal() {
  if (fd_ < 0) return;
  LeaveFullScreen();
  SetStopAction(nullptr);
  openTerminal.store(nullptr);
  ttyFd.store(-1);
  if (ownsFd_) close(fd_);
}

std::string Terminal::CheckStandardStreams() {
  return StandardStreamsError(isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1);
}

std::string Terminal::CheckCursorAddressing() {
  return CursorAddressingError(std::getenv("TERM"), TerminalCursorAddressing());
}

std::string Terminal::Open(const std::string& path) {
  if (fd_ >= 0) return "";
  // Our own open file of the terminal, so it can be non-blocking: a terminal
  // that stops reading must never hold the program while the box is driven.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return "qzcheck: cannot open the terminal " + path + ": " + std::strerror(errno) + "; run qzcheck in a terminal";
  }
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) {
    const int err = errno;
    close(fd);
    return "qzcheck: " + path + " is not a usable terminal: " + std::strerror(err);
  }
  fd_ = fd;
  ownsFd_ = true;
  originalMode = mode;
  fullScreenActive.store(false);
  ttyFd.store(fd);

  const char* term = std::getenv("TERM");
  const char* colorTerm = std::getenv("COLORTERM");
  const char* noColor = std::getenv("NO_COLOR");
  caps_ = CapsFromEnvironment(term, colorTerm, noColor != nullptr && noColor[0] != '\0');
  caps_.utf8 = LocaleIsUtf8();
  videoMode_ = VideoModeFor(term, colorTerm, noColor);

  SetHandler(SIGWINCH, OnResize);
  WatchContinues();
  openTerminal.store(this);
  SetStopAction(TakeStop);
  publishedTranscript_.clear();
  const std::string bytes = RestoreBytes("", kRestoreMax, caps_);
  const int next = 1 - restoreIndex.load();
  std::memcpy(restoreBuffer[next], bytes.data(), bytes.size());
  restoreLength[next].store(bytes.size());
  restoreIndex.store(next);
  ArmCleanupHook(RestoreHook);
  CheckSize();
  return "";
}

bool Terminal::FullScreen() const { return fd_ >= 0 && fullScreenActive.load(); }

void Terminal::ApplyRaw() {
  struct termios raw = originalMode;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN | NOFLSH);
  // Ctrl-C and Ctrl-Z act at any moment, even while no key is read, as
  // SIGINT and SIGTSTP; the terminal drops what was typed before them.
  // Ctrl-\ stays an ordinary key.
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = kCtrlC;
  raw.c_cc[VSUSP] = kCtrlZ;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;  // reads never block; waits go through poll
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &raw);
}

void Terminal::EnterFullScreen() {
  if (fd_ < 0 || fullScreenActive.load()) return;
  // The shell left the terminal to another process group: take it back.
  if (reclaimForeground.exchange(false)) ReclaimForeground(fd_);
  // Started in the background (qzcheck &): wait, stopped, until brought to
  // the foreground, as a program touching the terminal from there would.
  while (!Foreground()) raise(SIGSTOP);
  CatchStops(true);
  ApplyRaw();
  fullScreenActive.store(true);
  WriteOut(EnterFullScreenSequence(caps_));
  shown_.reset();
  noticeShown_ = false;
  noticeUp_ = false;
  CheckSize();
  PublishRestoreBytes();
}

void Terminal::LeaveFullScreen() {
  if (!FullScreen()) return;
  FlushOrDrop();
  PublishRestoreBytes();
  CatchStops(false);  // a stop while the shell runs stops us with it
  reclaimForeground.store(tcgetpgrp(fd_) == getpgrp());
  RestoreHook();
  shown_.reset();
  noticeUp_ = false;
}

bool Terminal::Foreground() const {
  const pid_t group = tcgetpgrp(fd_);
  return group < 0 || group == getpgrp();
}

void Terminal::DropInput() {
  tcflush(fd_, TCIFLUSH);
  ++inputDrops_;
}

void Terminal::Suspend() {
  if (!FullScreen()) return;
  FlushOrDrop();
  if (Foreground()) {
    const std::string leave = LeaveFullScreenSequence(caps_);
    LeaveWith(leave.data(), leave.size());
    // What was typed since the stop was asked for is not for us.
    DropInput();
  } else {
    // From the background the terminal cannot be touched (that would stop
    // us again at once); the shell that took it has set it up for itself.
    fullScreenActive.store(false);
  }
  noticeUp_ = false;
  // Continued in the background (bg): a full-screen program waits, stopped,
  // for the foreground.
  do {
    TakeContinued();
    raise(SIGSTOP);
  } while (!Foreground());
  // Continued: back to full screen, everything repainted. Keys typed while
  // we were stopped were the shell's.
  TakeContinued();
  TakeStopRequest();
  DropInput();
  ApplyRaw();
  fullScreenActive.store(true);
  WriteOut(EnterFullScreenSequence(caps_));
  shown_.reset();
  noticeShown_ = false;
  CheckSize();
  Present();  // the screen comes back at once, not at the next key
}

void Terminal::CheckSize() {
  struct winsize ws {};
  int cols = 0, rows = 0;
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  }
  const bool small = !ScreenFits(cols, rows);
  if (small != tooSmall_ || cols != cols_ || rows != rows_) noticeShown_ = false;
  tooSmall_ = small;
  cols_ = cols;
  rows_ = rows;
}

bool Terminal::EventsPending() { return resizeFlag.load() || StopRequested() || ContinuePending(); }

void Terminal::PublishRestoreBytes() {
  if (fd_ < 0 || video_.transcript == publishedTranscript_) return;
  const std::string bytes = RestoreBytes(video_.transcript, kRestoreMax, caps_);
  const int next = 1 - restoreIndex.load();
  std::memcpy(restoreBuffer[next], bytes.data(), bytes.size());
  restoreLength[next].store(bytes.size());
  restoreIndex.store(next);
  publishedTranscript_ = video_.transcript;
}

void Terminal::PrepareExit() {
  if (FullScreen()) FlushOrDrop();
  PublishRestoreBytes();
}

void Terminal::WriteOut(std::string_view bytes) {
  if (fd_ < 0) return;
  pending_.append(bytes);
  Flush();
}

bool Terminal::Flush() {
  // The crashing thread restores the terminal; nothing of the screen follows.
  if (!pending_.empty()) ParkIfCrashElsewhere();
  while (fd_ >= 0 && !pending_.empty()) {
    const ssize_t n = write(fd_, pending_.data(), pending_.size());
    if (n > 0) {
      pending_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      // A terminating signal, or SIGTTOU from the background: Present takes it.
      if (SignalPending() || StopRequested()) return false;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (StopsHeld()) return false;  // never wait while the box is driven
      const bool leaving = Terminating();
      if (WaitWritable(fd_, leaving ? kExitWriteWaitMs : -1)) continue;
      if (leaving) pending_.clear();  // a terminal that does not read gets no more
      return false;
    }
    pending_.clear();  // the terminal is gone; the key read notices the hang-up
  }
  return true;
}

// The screen is to be left: what is half sent goes first, so that the bytes
// that leave it do not land inside a sequence; what cannot be sent is dropped.
void Terminal::FlushOrDrop() {
  if (!Flush()) pending_.clear();
}

void Terminal::Present() {
  // A stop waits while the box is driven (stops held); it is taken here, at
  // the first screen update after the box is at rest again.
  const bool stop = !StopsHeld() && TakeStopRequest();
  const bool resumed = TakeContinued();
  const bool resized = resizeFlag.exchange(false);
  if (fd_ < 0) return;
  if (stop && FullScreen()) Suspend();
  if (resumed && FullScreen()) {
    if (!Foreground()) {
      // Continued into the background: stop again as soon as we may.
      RequestStop();
    } else {
      // Continued after a stop we did not make ourselves (SIGSTOP): the
      // shell may have changed the modes and the screen, and had the keys.
      DropInput();
      ApplyRaw();
      WriteOut(EnterFullScreenSequence(caps_));
      shown_.reset();
      noticeShown_ = false;
    }
  }
  // A stop waiting while in the background: the terminal is another's.
  if (StopRequested() && !Foreground()) return;
  if (resized || resumed) {
    CheckSize();
    shown_.reset();
    noticeShown_ = false;
  }
  if (!FullScreen()) return;

  PublishRestoreBytes();
  // What the terminal has not taken yet goes first; until it has, nothing
  // new is drawn (the frame it completes is already counted as shown).
  if (!Flush()) return;
  if (video_.bellsPending > 0) {
    WriteOut(std::string(static_cast<size_t>(std::min(video_.bellsPending, 8)), '\a'));
    video_.bellsPending = 0;
  }
  if (tooSmall_) {
    if (!noticeShown_) {
      // Each line placed on its own: autowrap is off, and so is the output's
      // processing of line ends.
      std::string notice = "\x1b[0m\x1b[2J";
      const std::vector<std::string> lines = SizeNoticeLines(cols_, rows_, caps_.utf8);
      for (size_t i = 0; i < lines.size(); ++i) notice += "\x1b[" + std::to_string(i + 1) + "H" + lines[i];
      WriteOut(notice + "\x1b[?25l");
      noticeShown_ = true;
      noticeUp_ = true;
    }
    return;
  }
  if (noticeUp_) {
    // What was typed at the notice goes before the screen comes back.
    noticeUp_ = false;
    if (noticeEnd_) noticeEnd_();
    if (!FullScreen()) return;
  }
  if (shown_ && shown_->cells == video_.cells && shown_->cursorCol == video_.cursorCol &&
      shown_->cursorRow == video_.cursorRow) {
    return;  // the common case: called before every wait
  }
  Frame frame;
  frame.cells = video_.cells;
  frame.cursorCol = video_.cursorCol;
  frame.cursorRow = video_.cursorRow;
  // A full repaint starts from a blank screen: a notice or a resize may
  // have left text outside the cells it writes.
  std::string out = shown_ ? std::string() : std::string("\x1b[0m\x1b[2J");
  out += RenderFrame(shown_ ? &*shown_ : nullptr, frame, caps_, ShownRows(rows_));
  WriteOut(out);
  shown_ = frame;
}

// ---------------------------------------------------------------------------

TerminalKeyboard::TerminalKeyboard(Terminal& terminal) : terminal_(terminal) {
  terminal_.SetNoticeEndHook([this] { Pump(true); });
}

TerminalKeyboard::~TerminalKeyboard() { terminal_.SetNoticeEndHook(nullptr); }

void TerminalKeyboard::Pump(bool noticeEnd) {
  const int fd = terminal_.Fd();
  if (fd < 0) return;
  if (terminal_.InputDrops() != drops_) {
    // The terminal dropped its pending input (a stop): so does the decoder.
    drops_ = terminal_.InputDrops();
    decoder_ = KeyDecoder();
    queue_.clear();
  }
  for (int round = 0; round < 64; ++round) {
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (p.revents & POLLIN) {
      char buf[512];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), NowMs());
        continue;
      }
      if (n < 0 && errno == EINTR && Terminal::EventsPending()) break;  // SIGTTIN: read from the background
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // In raw mode a readable terminal that gives nothing has hung up; in
      // cooked mode that is just an end-of-file key.
      if (n < 0 || terminal_.FullScreen()) HangUp();
      break;
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) HangUp();
    break;
  }
  decoder_.Tick(NowMs());
  const KeyControl control = DrainKeys(decoder_, queue_, noticeEnd || terminal_.NoticeShowing());
  // A sequence begun at the notice is not finished by what comes after it.
  if (noticeEnd) decoder_ = KeyDecoder();
  switch (control) {
    case KeyControl::Suspend:
      // Taken by the next Present, once the box is at rest.
      RequestStop();
      break;
    case KeyControl::Interrupt:
      raise(SIGINT);
      break;
    case KeyControl::None:
      break;
  }
}

bool TerminalKeyboard::KeyAvailable() {
  CheckPendingSignals();
  terminal_.Present();
  Pump();
  return !queue_.empty();
}

KeyStroke TerminalKeyboard::WaitKey() {
  for (;;) {
    CheckPendingSignals();
    terminal_.Present();
    Pump();
    if (!queue_.empty()) {
      const KeyStroke k = queue_.front();
      queue_.pop_front();
      return k;
    }
    // The signals stay blocked from the check to the wait, so none that
    // arrives in between can leave the wait asleep.
    sigset_t block, old;
    sigemptyset(&block);
    AddTerminatingSignals(&block);
    for (int sig : {SIGWINCH, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old);
    if (!SignalPending() && !Terminal::EventsPending()) {
      const int timeout = PollTimeoutMs(decoder_.Deadline(), NowMs());
      timespec ts{timeout / 1000, static_cast<long>(timeout % 1000) * 1'000'000};
      pollfd p{terminal_.Fd(), POLLIN, 0};
      ppoll(&p, 1, timeout < 0 ? nullptr : &ts, &old);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
}

}  // namespace qz
