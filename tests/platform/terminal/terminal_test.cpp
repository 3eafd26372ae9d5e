// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/posix_host.h"
#include "platform/host/signals.h"
#include "platform/terminal/ansi_renderer.h"
#include "platform/terminal/video.h"

namespace qz {
namespace {

// ---------------------------------------------------------------------------
// Pure pieces

TEST(TerminalPure, StandardStreamsError) {
  // An empty string means that both streams are terminals; otherwise the text names the one that
  // is not, or both.
  EXPECT_EQ(StandardStreamsError(true, true), "");
  const std::string in = StandardStreamsError(false, true);
  const std::string out = StandardStreamsError(true, false);
  const std::string both = StandardStreamsError(false, false);
  EXPECT_NE(in.find("standard input is not a terminal"), std::string::npos) << in;
  EXPECT_NE(out.find("standard output is not a terminal"), std::string::npos) << out;
  EXPECT_NE(both.find("standard input and output"), std::string::npos) << both;
  for (const std::string& s : {in, out, both}) EXPECT_EQ(s.find('\n'), std::string::npos) << "one line";
}

TEST(TerminalPure, VideoModeFromEnvironment) {
  struct Case {
    const char* term;
    const char* noColor;
    int mode;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, 3},
      {"linux", nullptr, 3},
      {nullptr, nullptr, 3},
      {"dumb", nullptr, 7},
      {"xterm", "1", 7},
      {"xterm", "", 3},  // empty NO_COLOR is unset
      {"dumb", "yes", 7},
  };
  // Mode 3 is expected unless TERM is "dumb" or NO_COLOR has a value; either of them alone is
  // enough for mode 7. A missing TERM does not count as dumb.
  for (const Case& c : cases) {
    EXPECT_EQ(VideoModeFor(c.term, nullptr, c.noColor), c.mode)
        << (c.term ? c.term : "(unset)") << " / " << (c.noColor ? c.noColor : "(unset)");
  }
}

TEST(TerminalPure, ScreenFitsFromEightyByTwentyFourAndShowsAtMostTwentyFiveRows) {
  struct Case {
    int cols, rows;
    bool fits;
    int shownRows;
  };
  // A size of 0 means unknown and passes as large enough. ShownRows looks at the rows alone and
  // keeps them between 24 and 25: 10 gives 24, 60 gives 25, an unknown 0 gives 25, and 79 x 25
  // still gives 25 although it does not fit.
  const Case cases[] = {{80, 25, true, 25},  {80, 24, true, 24},  {79, 25, false, 25}, {79, 24, false, 24},
                        {80, 23, false, 24}, {40, 10, false, 24}, {200, 60, true, 25}, {120, 24, true, 24},
                        {0, 0, true, 25},    {0, 25, true, 25},   {80, 0, true, 25}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScreenFits(c.cols, c.rows), c.fits) << c.cols << "x" << c.rows;
    EXPECT_EQ(ShownRows(c.rows), c.shownRows) << c.cols << "x" << c.rows;
  }
}

TEST(TerminalPure, SizeNoticeInUtf8AndInAscii) {
  EXPECT_EQ(SizeNoticeText(60, 20), "QZCHECK needs a terminal of at least 80 x 24 \xE2\x80\x94 now 60x20");
  // Without UTF-8 the long dash becomes a plain hyphen, which keeps the text ASCII and of the same
  // width.
  EXPECT_EQ(SizeNoticeText(80, 23, false), "QZCHECK needs a terminal of at least 80 x 24 - now 80x23");
}

// A terminal size and the exact lines expected for it, from top to bottom.
struct NoticeCase {
  int cols, rows;
  bool utf8;
  std::vector<std::string> lines;
};

// GoogleTest finds this function through the namespace of NoticeCase, so both must stay in the
// same one. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const NoticeCase& c, std::ostream* os) {
  *os << c.cols << "x" << c.rows << (c.utf8 ? " UTF-8:" : " ASCII:");
  for (const std::string& l : c.lines) *os << " [" << l << "]";
}

// Adds nothing to the base class; it gives the suite its name and its parameter type.
class SizeNotice : public ::testing::TestWithParam<NoticeCase> {};

// Whatever the size, the notice stays inside the terminal: wrapped at its
// words, shorter where it must be, never past the last column or row.
TEST_P(SizeNotice, FitsTheTerminal) {
  const NoticeCase& c = GetParam();
  const std::vector<std::string> lines = SizeNoticeLines(c.cols, c.rows, c.utf8);
  EXPECT_EQ(lines, c.lines);
  // The limits are checked apart from the literal lines, so a table entry that breaks them fails
  // as well.
  EXPECT_LE(lines.size(), static_cast<size_t>(c.rows));
  for (const std::string& l : lines) {
    size_t columns = 0;
    // Counts the bytes that do not continue a UTF-8 character. "x 24 — now 40x12" has 18 bytes but
    // 16 columns, as the dash takes three bytes and one column. This holds because the notice uses
    // no double-width characters.
    for (const char ch : l) columns += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    EXPECT_LE(columns, static_cast<size_t>(c.cols)) << l;
    // A blank line would waste one of the few rows.
    EXPECT_FALSE(l.empty());
    if (!c.utf8) {
      for (const char ch : l) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << l;
    }
  }
}

// The sizes step through the fallbacks. 20 x 5 has room for the full text on three lines; 20 x 2
// has not, so a shorter wording is used. 12 x 2 and 11 x 1 shorten it further, "needs 80x24"
// filling exactly 11 columns, and 5 x 1 leaves the bare size. Narrower than that, the size itself
// is cut or broken between characters.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeNotice,
    ::testing::Values(
        NoticeCase{79, 24, true, {"QZCHECK needs a terminal of at least 80 x 24 \xE2\x80\x94 now 79x24"}},
        NoticeCase{58, 3, false, {"QZCHECK needs a terminal of at least 80 x 24 - now 58x3"}},
        NoticeCase{40, 12, true, {"QZCHECK needs a terminal of at least 80", "x 24 \xE2\x80\x94 now 40x12"}},
        NoticeCase{20, 5, false, {"QZCHECK needs a", "terminal of at least", "80 x 24 - now 20x5"}},
        NoticeCase{20, 2, true, {"QZCHECK needs 80 x", "24, now 20x2"}},
        NoticeCase{12, 2, true, {"needs 80x24,", "now 12x2"}}, NoticeCase{10, 2, true, {"needs", "80x24"}},
        NoticeCase{11, 1, true, {"needs 80x24"}}, NoticeCase{5, 1, true, {"80x24"}}, NoticeCase{3, 1, true, {"80x"}},
        NoticeCase{1, 3, false, {"8", "0", "x"}},
        NoticeCase{200, 1, true, {"QZCHECK needs a terminal of at least 80 x 24 \xE2\x80\x94 now 200x1"}}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) {
      // Gives names such as 79x24Utf8. Test names must be unique within the suite, so a second
      // entry of the same size and encoding would need another name.
      return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows) +
             (info.param.utf8 ? "Utf8" : "Ascii");
    });

TEST(TerminalPure, TranscriptText) {
  // The input is console text in code page 437; the output is what a terminal receives after the
  // screen has been left.
  struct Case {
    std::string in, out;
    bool utf8 = true;
  };
  // Each LF becomes CR LF and an unfinished last line gets one too. A bell is removed and does not
  // count as text, so "\a" alone yields nothing, not an empty line. A lone CR or backspace passes
  // through unchanged.
  const Case cases[] = {
      {"", ""},
      {"Cation:\n\n", "Cation:\r\n\r\n"},
      {"abc", "abc\r\n"},                                          // the last line is ended
      {"x\a\n", "x\r\n"},                                          // the bell was rung on screen
      {"\a", ""},                                                  // nothing to end
      {"\xDB\xFE\xF1\n", "\xE2\x96\x88\xE2\x96\xA0\xC2\xB1\r\n"},  // full block, square, plus-minus
      {"\x01\x1A", "\xE2\x98\xBA\xE2\x86\x92\r\n"},                // control codes as their glyphs
      {"ab\bc\rd\n", "ab\bc\rd\r\n"},                              // console moves kept
      // Without UTF-8: the nearest ASCII, frames included.
      {"\xDB\xFE\xF1\n", "##+\r\n", false},
      {"\xC9\xCD\xBB\xB3\x82\n", "+-+|e\r\n", false},
      {"\x01\x1A", "o>\r\n", false},
      {"x\a\rCation:\n", "x\rCation:\r\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TranscriptText(c.in, c.utf8), c.out) << c.in << " utf8 " << c.utf8;
}

TEST(TerminalPure, RestoreBytesKeepsWholeNewestLines) {
  const std::string head = LeaveFullScreenSequence();
  // Each line grows to 7 bytes on output, "line1" plus CR LF, which the limits below are built on.
  const std::string text = "line1\nline2\nline3\n";
  EXPECT_EQ(RestoreBytes(text, 4096), head + "line1\r\nline2\r\nline3\r\n");
  // The limit covers the leave sequence and the expanded text. With 14 bytes left, the two newest
  // lines fit exactly; with 13 just one does, and the rest is left out whole instead of being cut
  // in the middle.
  EXPECT_EQ(RestoreBytes(text, head.size() + 14), head + "line2\r\nline3\r\n");
  EXPECT_EQ(RestoreBytes(text, head.size() + 13), head + "line3\r\n");
  // The leave sequence is sent complete even when no line fits, since the terminal could not be
  // restored without it.
  EXPECT_EQ(RestoreBytes(text, head.size() + 3), head);
  EXPECT_EQ(RestoreBytes("", 4096), head);
}

TEST(TerminalPure, RestoreBytesWithoutUtf8AreSevenBit) {
  TerminalCaps ascii;
  ascii.utf8 = false;
  const std::string bytes = RestoreBytes("\xC9\xCD\xBB PC speed \xF1 1%\n", 4096, ascii);
  EXPECT_EQ(bytes, LeaveFullScreenSequence(ascii) + "+-+ PC speed + 1%\r\n");
  // ESC ( B selects ASCII as the G0 character set, so line-drawing characters do not stay switched
  // on in the shell.
  EXPECT_NE(bytes.find("\x1b(B"), std::string::npos) << "the ASCII set is back for the shell";
  for (const char c : bytes) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(TerminalPure, Utf8FromTheCodesetOrTheLocaleName) {
  struct Case {
    const char* name;
    bool codeset;  // whether the name is a codeset or a locale name
    bool utf8;
  };
  // Case and the hyphen do not matter, but the number does: UTF-16 is refused. In a locale name
  // the part between the dot and the @ is judged, so "de_DE.utf8@euro" is tested as "utf8", and a
  // name without a dot is not UTF-8.
  const Case cases[] = {
      {"UTF-8", true, true},
      {"utf8", true, true},
      {"Utf-8", true, true},
      {"ANSI_X3.4-1968", true, false},
      {"ISO-8859-1", true, false},
      {"ISO-8859-15", true, false},
      {"", true, false},
      {"UTF-16", true, false},
      {"C.UTF-8", false, true},
      {"en_US.UTF-8", false, true},
      {"de_DE.utf8@euro", false, true},
      {"sr_RS.UTF-8@latin", false, true},
      {"C", false, false},
      {"POSIX", false, false},
      {"", false, false},
      {"de_DE", false, false},
      {"de_DE@euro", false, false},
      {"en_US.ISO-8859-1", false, false},
      {"fr_FR.ISO8859-15@euro", false, false},
      {"UTF-8", false, false},  // a locale name needs the dot
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.codeset ? CodesetIsUtf8(c.name) : LocaleNameIsUtf8(c.name), c.utf8)
        << (c.codeset ? "codeset " : "locale ") << c.name;
  }
}

// The locale variables of the process, put back after each case.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* v = getenv(name);
      // The value is copied before unsetenv, which may invalidate the pointer from getenv. An
      // unset variable is kept apart from an empty one so that TearDown can put back either state.
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    // saved_[i] belongs to kNames[i]. Both loops must walk the names in the same order.
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  // Listed from the strongest to the weakest. The test below fills its values by index, so the
  // order must match the one there.
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, TheLocaleDecidesUtf8AndStaysAsItWas) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  };
  // The first variable that is set and not empty decides, even if a weaker one says otherwise:
  // LC_ALL=C beats LANG=C.UTF-8, while two empty ones let LANG through.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},  // the C locale
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "C.UTF-8", true},
      {"C", nullptr, "C.UTF-8", false},  // LC_ALL wins
      {nullptr, "C", "C.UTF-8", false},  // then LC_CTYPE
      {"", "", "C.UTF-8", true},         // empty ones count as unset
      {"C.UTF-8", nullptr, "C", true},
      // Locales that are not installed are judged by their names.
      {nullptr, nullptr, "xx_QZ.UTF-8", true},
      {nullptr, nullptr, "xx_QZ.ISO-8859-1", false},
      {nullptr, "xx_QZ.ISO-8859-15@euro", "C.UTF-8", false},
  };
  // Copied into a string, because a later setlocale call may overwrite the text behind the
  // returned pointer.
  const std::string before = setlocale(LC_CTYPE, nullptr);
  for (const Case& c : cases) {
    // Same order as kNames.
    const char* values[] = {c.lcAll, c.lcCtype, c.lang};
    for (size_t i = 0; i < 3; ++i) {
      if (values[i]) {
        setenv(kNames[i], values[i], 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
    EXPECT_EQ(LocaleIsUtf8(), c.utf8) << (c.lcAll ? c.lcAll : "-") << " / " << (c.lcCtype ? c.lcCtype : "-") << " / "
                                      << (c.lang ? c.lang : "-");
    EXPECT_EQ(setlocale(LC_CTYPE, nullptr), before) << "the program's own locale is left alone";
  }
}

TEST(TerminalPure, PollTimeout) {
  // With no deadline the result is -1, which makes poll wait without a limit.
  EXPECT_EQ(PollTimeoutMs(std::nullopt, 5), -1);
  EXPECT_EQ(PollTimeoutMs(100, 40), 60);
  EXPECT_EQ(PollTimeoutMs(100, 100), 0);
  // A deadline already past must give 0. A negative difference, here 100 - 150, would make poll
  // wait forever instead of returning at once.
  EXPECT_EQ(PollTimeoutMs(100, 150), 0);
}

// Ctrl-C and Ctrl-Z arriving as bytes are no keys, and what follows them is
// not for the program.
TEST(TerminalPure, DrainKeysStopsAtCtrlZOrCtrlC) {
  // The input, the control that DrainKeys must report, and the characters that must have reached
  // the queue before it.
  struct Case {
    const char* bytes;
    KeyControl control;
    std::string queued;
  };
  // The first control key in the input wins: in "q", Ctrl-C, Ctrl-Z the result is Interrupt. The
  // bytes after Ctrl-Z stand in a literal of their own, since "\x1a" followed by f would be read
  // as a longer hex escape.
  const Case cases[] = {
      {"ab", KeyControl::None, "ab"},
      {"a\x1a", KeyControl::Suspend, "a"},
      {"a\x1a"
       "fg\r",
       KeyControl::Suspend, "a"},
      {"\x03x", KeyControl::Interrupt, ""},
      {"q\x03\x1a", KeyControl::Interrupt, "q"},
      {"\x1c", KeyControl::None, "\x1c"},  // Ctrl-\ stays a key
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    std::deque<KeyStroke> queue;
    decoder.Feed(c.bytes, 0);
    EXPECT_EQ(DrainKeys(decoder, queue), c.control) << c.bytes;
    std::string queued;
    for (const KeyStroke& k : queue) queued += static_cast<char>(k.ch);
    EXPECT_EQ(queued, c.queued) << c.bytes;
    // The second call proves that the keys behind the control key were thrown away. Had they
    // stayed in the decoder, the x typed after Ctrl-C would turn up now and the queue would grow.
    EXPECT_EQ(DrainKeys(decoder, queue), KeyControl::None) << c.bytes << ": nothing left behind";
    EXPECT_EQ(queue.size(), c.queued.size()) << c.bytes;
  }
}

// At the notice every key is dropped; Ctrl-Z still suspends and Ctrl-C
// still interrupts.
TEST(TerminalPure, DrainKeysAtTheNoticeDropsEveryKey) {
  // In the second case Ctrl-Z is reported and the Ctrl-C after it is discarded with the rest, so
  // one call reports one control at most.
  const std::pair<const char*, KeyControl> cases[] = {{"fl\r\x1b[A\x1bOP", KeyControl::None},
                                                      {"fl\r\x1b[A\x1bOP\x1a\x03x\x1a", KeyControl::Suspend},
                                                      {"fl\x03\x1a", KeyControl::Interrupt}};
  for (const auto& [bytes, control] : cases) {
    KeyDecoder decoder;
    std::deque<KeyStroke> queue{{'q', 0x10}};  // typed before the notice: stays
    decoder.Feed(bytes, 0);
    // The last argument asks for keys to be dropped instead of queued. It concerns new input
    // alone; what is already in the queue is not touched.
    EXPECT_EQ(DrainKeys(decoder, queue, true), control) << bytes;
    ASSERT_EQ(queue.size(), 1u) << bytes;
    EXPECT_EQ(queue[0].ch, 'q');
  }
}

// ---------------------------------------------------------------------------
// On a pseudo-terminal

constexpr char kMark[] = "<<qz-mark>>";

// Plays the part of the terminal window. The tests hold the master side, typing into it and
// reading what is shown, while the code under test opens the slave side by its path. If a step of
// the setup fails, the path stays empty and ok() tells so; tests must check it first.
class Pty {
 public:
  Pty() {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    // Copied, because ptsname returns a buffer that its next call reuses.
    slave_ = ptsname(master_);
    // A new pseudo-terminal has no size yet; this one starts just large enough for the whole
    // screen.
    Resize(80, 25);
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
  }
  // The object owns the descriptor, so a copy would close it twice.
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return !slave_.empty(); }
  const std::string& slave() const { return slave_; }
  // The kernel signals a size change to the foreground processes of that terminal. The test
  // process is not among them, so tests that run the Terminal in their own process raise SIGWINCH
  // after this call.
  void Resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // The bytes pass through the terminal's input settings like real typing: with ISIG on, 0x03 is
  // turned into a signal and not read as a byte. The assertion leaves this helper alone, not the
  // test that called it.
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Everything the terminal side sends until `needle` has arrived (5 s at most).
  std::string ReadUntil(const std::string& needle) {
    std::string got;
    // 500 rounds of at most 10 ms make the limit. When it runs out, the text so far is returned,
    // so the caller has to check that the needle is in it.
    for (int i = 0; i < 500 && got.find(needle) == std::string::npos; ++i) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      // Reading fails once the other side has been closed, for example because the child has
      // ended; waiting longer would be of no use.
      if (n <= 0) break;
      // A read may bring more than the needle. The surplus is part of the result and will not be
      // seen by the next call.
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // What the terminal sent so far: a mark written after it closes the read.
  std::string Sent(int slaveFd) {
    // The mark takes the same way as the program's output and so arrives behind all of it. That
    // makes an empty result real proof that nothing was sent, with no guessing how long to wait.
    // The terminating zero is left out. As the output is used up, tests also call Sent() just to
    // discard what came before.
    EXPECT_EQ(write(slaveFd, kMark, sizeof kMark - 1), ssize_t(sizeof kMark - 1));
    std::string got = ReadUntil(kMark);
    const size_t at = got.find(kMark);
    EXPECT_NE(at, std::string::npos) << "the mark never arrived";
    return at == std::string::npos ? got : got.substr(0, at);
  }

 private:
  int master_ = -1;
  std::string slave_;
};

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// A Terminal opened on a fresh pseudo-terminal inside the test process. It is not the controlling
// terminal here, so tests that need Ctrl-C or Ctrl-Z as signals fork a child instead.
class TerminalOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    // Open returns an error text, empty on success.
    ASSERT_EQ(term.Open(pty.slave()), "");
    // Taken before full screen changes the settings, so that a test can compare them after
    // leaving.
    tcgetattr(term.Fd(), &cooked);
  }
  // Raw but for the two signal keys: Ctrl-C interrupts, Ctrl-Z suspends,
  // Ctrl-\ is a key.
  bool IsRaw() {
    termios m{};
    tcgetattr(term.Fd(), &m);
    return (m.c_lflag & (ICANON | ECHO | IEXTEN)) == 0 && (m.c_oflag & OPOST) == 0 && (m.c_lflag & ISIG) != 0 &&
           m.c_cc[VINTR] == 0x03 && m.c_cc[VSUSP] == 0x1A && m.c_cc[VQUIT] == _POSIX_VDISABLE;
  }
  std::string Sent() { return pty.Sent(term.Fd()); }

  // The order matters: members are destroyed in reverse, so the Terminal goes first, while the
  // video memory it draws from and the pseudo-terminal still exist.
  Pty pty;
  VideoMemory video;
  Terminal term{video};
  termios cooked{};
};

TEST_F(TerminalOnPty, FullScreenIsRawAndPresentSendsOnlyChanges) {
  EXPECT_FALSE(term.FullScreen());
  term.EnterFullScreen();
  EXPECT_TRUE(term.FullScreen());
  EXPECT_TRUE(IsRaw());
  // Reading here also uses up the enter sequence, so that the next read holds the first frame
  // alone.
  EXPECT_TRUE(Contains(Sent(), EnterFullScreenSequence()));

  video.WriteText("Hello");
  term.Present();
  const std::string first = Sent();
  EXPECT_TRUE(Contains(first, "Hello")) << "first frame is a full repaint";

  term.Present();
  EXPECT_EQ(Sent(), "") << "nothing changed, nothing sent";

  // A cell holds the attribute in the high byte and the character in the low one; the arguments
  // are column, then row.
  video.At(10, 3) = 0x1F00 | 'Z';
  term.Present();
  const std::string diff = Sent();
  EXPECT_TRUE(Contains(diff, "Z"));
  EXPECT_FALSE(Contains(diff, "Hello")) << "only the changed cell";
}

TEST_F(TerminalOnPty, BellsAreSentOnceAndCleared) {
  term.EnterFullScreen();
  term.Present();
  // Discards the first frame, so the next read must be the two bells and nothing else.
  Sent();
  video.bellsPending = 2;
  term.Present();
  EXPECT_EQ(Sent(), "\a\a");
  // Present has to reset the count, or the bells would ring again with each update.
  EXPECT_EQ(video.bellsPending, 0);
  term.Present();
  EXPECT_EQ(Sent(), "");
}

TEST_F(TerminalOnPty, SmallTerminalShowsNoticeUntilLargeEnough) {
  term.EnterFullScreen();
  video.WriteText("Screen text");
  term.Present();
  Sent();

  pty.Resize(60, 20);
  raise(SIGWINCH);
  // Written while the terminal is too small: it goes to video memory and must appear later, not
  // now.
  video.WriteText(" more");
  term.Present();
  const std::string notice = Sent();
  EXPECT_TRUE(Contains(notice, SizeNoticeText(60, 20)));
  EXPECT_FALSE(Contains(notice, "more")) << "the screen is not drawn into a small terminal";
  term.Present();
  EXPECT_EQ(Sent(), "") << "the notice is shown once";

  pty.Resize(100, 30);
  raise(SIGWINCH);
  term.Present();
  const std::string back = Sent();
  EXPECT_TRUE(Contains(back, "Screen text more")) << "full repaint with what was written meanwhile";
  EXPECT_EQ(video.RowText(0).substr(0, 16), "Screen text more");
}

TEST_F(TerminalOnPty, TwentyFourRowsShowTheScreenWithoutItsLastRowUntilTaller) {
  term.EnterFullScreen();
  pty.Resize(80, 24);
  raise(SIGWINCH);
  video.WriteText("Top row");
  // Rows count from 0, so row 23 is the 24th and last one shown here, and row 24 is the hidden
  // one. The loop covers the 11 characters without the terminating zero; 0x0700 is the attribute.
  for (int c = 0; c < 11; ++c) video.At(c, 23) = static_cast<uint16_t>(0x0700 | "Row 23 text"[c]);
  for (int c = 0; c < 11; ++c) video.At(c, 24) = static_cast<uint16_t>(0x0700 | "Row 24 text"[c]);
  video.cursorCol = 5;
  video.cursorRow = 24;
  term.Present();
  const std::string shown = Sent();
  EXPECT_TRUE(Contains(shown, "Top row"));
  EXPECT_TRUE(Contains(shown, "Row 23 text"));
  EXPECT_FALSE(Contains(shown, "Row 24")) << "row 24 is not drawn into 24 rows";
  // Cursor positions count from 1, so this would be the start of a move to row 24. The cursor-on
  // sequence has a '?' after the bracket and does not match.
  EXPECT_FALSE(Contains(shown, "\x1b[25")) << "nothing is placed on a row below the terminal";
  EXPECT_FALSE(Contains(shown, "80 x 24")) << "no size notice";
  EXPECT_FALSE(Contains(shown, "\x1b[?25h")) << "a cursor on row 24 stays hidden";

  // The R becomes an r, so the check for "row 24 text" below also proves that a change made while
  // the row was hidden is not lost.
  video.At(0, 24) = 0x0700 | 'r';
  term.Present();
  EXPECT_EQ(Sent(), "") << "a change on row 24 alone sends nothing";

  pty.Resize(80, 25);
  raise(SIGWINCH);
  term.Present();
  const std::string taller = Sent();
  EXPECT_TRUE(Contains(taller, "row 24 text")) << "row 24 shows once the terminal is tall enough";
  // Column 5 and row 24 become 25;6 in the one-based sequence. The position comes first, then the
  // cursor is switched on.
  EXPECT_TRUE(Contains(taller, "\x1b[25;6H\x1b[?25h")) << "and the cursor on it";
}

TEST_F(TerminalOnPty, KeysTypedAtTheNoticeAreDropped) {
  term.EnterFullScreen();
  TerminalKeyboard keys(term);
  video.WriteText("Menu");
  term.Present();
  Sent();
  pty.Resize(60, 20);
  raise(SIGWINCH);
  // Looking for a key is enough to notice the new size and show the notice; no Present is called
  // here.
  EXPECT_FALSE(keys.KeyAvailable());
  EXPECT_TRUE(term.NoticeShowing());
  EXPECT_TRUE(Contains(Sent(), SizeNoticeText(60, 20)));

  pty.Type("fl\r\x1b[B");
  {
    pollfd typed{term.Fd(), POLLIN, 0};
    // Waits until the typed bytes can be read. Otherwise the next check could pass simply because
    // nothing had arrived yet.
    ASSERT_EQ(poll(&typed, 1, 5000), 1);
  }
  EXPECT_FALSE(keys.KeyAvailable()) << "read and dropped";
  EXPECT_FALSE(keys.KeyAvailable());

  // Typed at the notice but not yet read when the terminal grows: dropped too,
  // a half-typed sequence with them.
  pty.Type("x\x1b[");
  pollfd p{term.Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  pty.Resize(80, 25);
  raise(SIGWINCH);
  term.Present();
  EXPECT_FALSE(term.NoticeShowing());
  EXPECT_TRUE(Contains(Sent(), "Menu"));
  // If the half-typed ESC [ had survived, this A would complete it to an Up arrow instead of being
  // a letter.
  pty.Type("A");
  EXPECT_EQ(keys.WaitKey(), (KeyStroke{'A', 0x1E})) << "a key typed at the screen counts, alone";
  EXPECT_FALSE(keys.KeyAvailable());
}

TEST_F(TerminalOnPty, LeaveForShellPrintsTranscriptAndEnterRepaints) {
  term.EnterFullScreen();
  video.WriteText("Type EXIT to return to diagnostic program !\n");
  term.Present();
  Sent();

  term.LeaveFullScreen();
  EXPECT_FALSE(term.FullScreen());
  // Compared as a whole: the leave sequence comes first, so the transcript lands on the normal
  // screen, and nothing follows it.
  EXPECT_EQ(Sent(), LeaveFullScreenSequence() + "Type EXIT to return to diagnostic program !\r\n");
  termios now{};
  tcgetattr(term.Fd(), &now);
  // The shell must get back the very settings that were read before full screen was entered.
  EXPECT_EQ(now.c_lflag, cooked.c_lflag);
  EXPECT_EQ(now.c_oflag, cooked.c_oflag);
  EXPECT_EQ(now.c_iflag, cooked.c_iflag);
  term.LeaveFullScreen();
  EXPECT_EQ(Sent(), "") << "leaving twice prints nothing more";

  term.EnterFullScreen();
  EXPECT_TRUE(IsRaw());
  term.Present();
  const std::string again = Sent();
  EXPECT_TRUE(Contains(again, EnterFullScreenSequence()));
  // The shell may have changed the display, so the comparison with the last frame no longer holds
  // and everything is sent again.
  EXPECT_TRUE(Contains(again, "Type EXIT")) << "full repaint after the shell";
}

TEST_F(TerminalOnPty, KeysArriveDecodedAndLoneEscAfterItsWait) {
  term.EnterFullScreen();
  TerminalKeyboard keys(term);
  EXPECT_FALSE(keys.KeyAvailable());

  // One write brings an arrow key and a letter: WaitKey returns the first and the second has to
  // stay queued for the next call.
  pty.Type("\x1b[Ax");
  EXPECT_EQ(keys.WaitKey(), (KeyStroke{0, scan::Up}));
  EXPECT_TRUE(keys.KeyAvailable());
  EXPECT_TRUE(keys.KeyAvailable()) << "looking takes nothing";
  EXPECT_EQ(keys.WaitKey().ch, 'x');
  EXPECT_FALSE(keys.KeyAvailable());

  pty.Type("\x1c");
  EXPECT_EQ(keys.WaitKey().ch, 0x1c) << "Ctrl-\\ is a key";

  // Nothing follows this ESC, so WaitKey must end its own wait at the decoder's deadline instead
  // of sleeping until another byte comes.
  pty.Type("\x1b");
  EXPECT_EQ(keys.WaitKey().ch, 27);
}

TEST_F(TerminalOnPty, WaitKeyPresentsTheScreenFirst) {
  term.EnterFullScreen();
  TerminalKeyboard keys(term);
  video.WriteText("Press a key");
  // The key is already there before WaitKey is called, and still the screen must be sent.
  pty.Type("k");
  EXPECT_EQ(keys.WaitKey().ch, 'k');
  EXPECT_TRUE(Contains(Sent(), "Press a key"));
}

// The child as a session on the pseudo-terminal, which becomes its
// controlling terminal: Ctrl-C and Ctrl-Z then raise SIGINT and SIGTSTP in it.
bool TakeAsControllingTerminal(const Pty& pty) {
  // Only a session leader without a controlling terminal can take one, so setsid has to come
  // before the ioctl. It works in a forked child, which leads no process group yet.
  if (setsid() < 0) return false;
  const int fd = open(pty.slave().c_str(), O_RDWR);
  return fd >= 0 && ioctl(fd, TIOCSCTTY, 0) == 0;
}

pid_t WaitStopped(pid_t pid) {
  int status = 0;
  // WUNTRACED makes waitpid report a stopped child too. If the child has ended instead, the result
  // is -1 and the caller's comparison with the pid fails.
  const pid_t r = waitpid(pid, &status, WUNTRACED);
  return r == pid && WIFSTOPPED(status) ? r : -1;
}

// In a child, because the program stops itself.
TEST(TerminalSuspend, CtrlZStopsAndResumesWithRepaintAndDropsWhatWasTypedMeanwhile) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exit codes 90 and 91 mark a failed setup. The child leaves through _exit, so it never runs
    // the rest of the test or the framework's own cleanup.
    if (!TakeAsControllingTerminal(pty)) _exit(91);
    VideoMemory video;
    Terminal term(video);
    if (term.Open(pty.slave()) != "") _exit(90);
    term.EnterFullScreen();
    video.WriteText("Menu");
    TerminalKeyboard keys(term);
    const KeyStroke k = keys.WaitKey();
    // The key itself becomes the exit status, which is how the parent learns what WaitKey
    // returned.
    _exit(k.ch);
  }
  EXPECT_TRUE(Contains(pty.ReadUntil("Menu"), EnterFullScreenSequence()));
  pty.Type("\x1a");
  ASSERT_EQ(WaitStopped(pid), pid) << "Ctrl-Z stops the program";
  // The terminal is given back before the process stops, so the shell finds its normal screen.
  EXPECT_TRUE(Contains(pty.ReadUntil(LeaveFullScreenSequence()), LeaveFullScreenSequence()));
  pty.Type("x\r");  // typed for the shell while qzcheck is stopped
  kill(pid, SIGCONT);
  const std::string resumed = pty.ReadUntil("Menu");
  EXPECT_TRUE(Contains(resumed, EnterFullScreenSequence()));
  EXPECT_TRUE(Contains(resumed, "Menu")) << "full repaint on resume, before any key";
  // Typed after the repaint has been seen, because input that arrives before the program has
  // resumed is dropped.
  pty.Type("q");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 'q') << "the first key typed after resuming, not Ctrl-Z nor what the shell was given";
}

// While stops are held (the box is driven) a stop request waits; the first
// screen update after the release takes it.
TEST(TerminalSuspend, AStopWaitsWhileStopsAreHeld) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  // A stopped child cannot write, so a byte in this pipe proves that it was still running while
  // stops were held.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    if (!TakeAsControllingTerminal(pty)) _exit(91);
    VideoMemory video;
    Terminal term(video);
    if (term.Open(pty.slave()) != "") _exit(90);
    term.EnterFullScreen();
    term.Present();
    HoldStops(true);
    raise(SIGTSTP);
    // Several updates, to show that none of them takes the waiting stop.
    for (int i = 0; i < 3; ++i) term.Present();
    if (write(report[1], "h", 1) != 1) _exit(92);
    HoldStops(false);
    term.Present();
    // Reached after SIGCONT alone, since the Present above stops the child. Status 7 thus proves
    // that it went on from there.
    _exit(7);
  }
  // With the parent's copy of the write end closed, a child that dies early ends the pipe, and the
  // read below fails instead of blocking.
  close(report[1]);
  pollfd p{report[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1) << "stopped although stops were held";
  char c = 0;
  ASSERT_EQ(read(report[0], &c, 1), 1);
  close(report[0]);
  ASSERT_EQ(WaitStopped(pid), pid) << "taken once released";
  kill(pid, SIGCONT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

// Ctrl-C ends the program as SIGINT does, while a key is awaited and behind
// the size notice, where every key is dropped.
class TerminalInterrupt : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalInterrupt, CtrlCIsSigintNotAKey) {
  const bool notice = GetParam();
  Pty pty;
  ASSERT_TRUE(pty.ok());
  // Set before the fork, so the child finds the small size from its very first update.
  if (notice) pty.Resize(60, 20);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!TakeAsControllingTerminal(pty)) _exit(91);
    VideoMemory video;
    // Static, so that the handler below can use it without a capture.
    static Terminal term(video);
    if (term.Open(pty.slave()) != "") _exit(90);
    InstallSignalHandlers();
    // In place before full screen is entered, so a signal from then on ends in an Exit that
    // restores the terminal. SIGINT is 2, which makes the status 130.
    SetTerminationHandler([](int sig) { PosixProcess(&term).Exit(128 + sig); });
    term.EnterFullScreen();
    video.WriteText("any key to start test.");
    TerminalKeyboard keys(term);
    const KeyStroke k = keys.WaitKey();
    _exit(k.ch);
  }
  // Waits until the child has drawn its screen or the notice; a Ctrl-C sent earlier could meet a
  // process that is not set up yet.
  pty.ReadUntil(notice ? SizeNoticeText(60, 20) : "start test.");
  pty.Type("\x03");
  EXPECT_TRUE(Contains(pty.ReadUntil(LeaveFullScreenSequence()), LeaveFullScreenSequence())) << "terminal restored";
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Had Ctrl-C come through as a key, the child would have ended with status 3.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << "not the key " << WEXITSTATUS(status);
}

INSTANTIATE_TEST_SUITE_P(Where, TerminalInterrupt, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  // True stands for the run behind the size notice.
  return info.param ? "BehindTheSizeNotice" : "AtAKeyWait";
});

// In a child, because it ends the process.
TEST(TerminalExit, ExitRestoresTerminalAndPrintsConsoleText) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    VideoMemory video;
    Terminal term(video);
    if (term.Open(pty.slave()) != "") _exit(90);
    term.EnterFullScreen();
    term.Present();
    // Written after the last Present, right before the end.
    video.WriteText("Machine too fast\n");
    PosixProcess(&term).Exit(1);
  }
  const std::string got = pty.ReadUntil("too fast\r\n");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The last leave sequence is taken, so the exact comparison below covers all that follows it.
  const size_t leave = got.rfind(LeaveFullScreenSequence());
  ASSERT_NE(leave, std::string::npos);
  EXPECT_EQ(got.substr(leave), LeaveFullScreenSequence() + "Machine too fast\r\n");
  // First and last occurrence are the same one: the text goes out with the transcript and is not
  // drawn on the full screen as well.
  EXPECT_EQ(got.find("Machine too fast"), got.rfind("Machine too fast")) << "printed once";
}

}  // namespace
}  // namespace qz
