// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"

namespace qz {
namespace {

using Keys = std::vector<KeyStroke>;

// Keystrokes as text, so that failures show them readably.
std::string Str(const std::vector<KeyStroke>& keys) {
  // Keystrokes follow one another without a separator, since the braces already part them. An
  // empty list gives an empty string, which EverySingleByte uses as its expected value for a byte
  // that makes no key.
  std::string s;
  for (const KeyStroke& k : keys) {
    char buf[24];
    // The character is printed in decimal and the scan code in hex, so 'a' with scan code 0x1E
    // comes out as {97,0x1E}.
    std::snprintf(buf, sizeof buf, "{%d,0x%02X}", k.ch, k.scan);
    s += buf;
  }
  return s;
}

// Makes input bytes visible in failure messages. Printable ASCII stays as it is and the rest, the
// space included, turns to hex: ESC [ A shows as <1B>[A.
std::string Show(std::string_view bytes) {
  std::string s;
  // Read as unsigned char, a byte such as 0xE9 stays 233. As a signed char it would be negative
  // and would print as FFFFFFE9, cut off by the small buffer.
  for (unsigned char c : bytes) {
    if (c >= 0x21 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      s += buf;
    }
  }
  return s;
}

// Empties the decoder's queue and leaves the decoder itself usable, so a test can go on feeding
// it. Pop returns false once no keystroke is left, and that ends the loop.
Keys PopAll(KeyDecoder& d) {
  Keys keys;
  for (KeyStroke k; d.Pop(k);) keys.push_back(k);
  return keys;
}

// One Feed call: the bytes and the time at which they arrive. Time is just a number handed to the
// decoder, so the tests check timeouts without sleeping.
struct Chunk {
  std::string bytes;
  uint64_t atMs;
};

// Feeds the chunks, lets a second pass and takes every keystroke.
Keys Decode(const std::vector<Chunk>& chunks) {
  // A new decoder for each call, so that nothing pending from one case can leak into the next.
  KeyDecoder d;
  uint64_t last = 0;
  for (const Chunk& c : chunks) {
    d.Feed(c.bytes, c.atMs);
    last = c.atMs;
  }
  // This Tick settles what still waits for more input. Without it "ab" followed by ESC would give
  // just the two letters, because a trailing ESC becomes a key only when its 50 ms have passed.
  d.Tick(last + 1000);
  return PopAll(d);
}

// A key without a character: ch is 0 and the scan code alone tells which key it is.
constexpr KeyStroke Ext(uint8_t s) { return {0, s}; }
// Esc has both a character, 27, and a scan code, so it is not built with Ext.
constexpr KeyStroke Esc{27, 0x01};

// One input and the complete list of keystrokes it must give, in order. The name serves failure
// messages alone.
struct Case {
  const char* name;
  std::string bytes;
  Keys want;
};

// Three tests run through this table: in one piece, cut in two at each position, and byte by byte.
// A new entry must therefore give the same keys however its bytes are split, as long as the gaps
// stay short. Some literals are written in two parts because a hex escape swallows all hex digits
// after it: "\xAC" directly followed by "a" would be read as one escape.
const std::vector<Case>& Cases() {
  // Two groups need arithmetic. 4294967297 is 2^32 + 1, so a 32-bit parameter that wrapped would
  // become 1 and pass for a plain Up or Home; the expected unknown key proves that it does not
  // wrap. The surrogate ED A0 80 is refused as UTF-8 and read byte by byte as Latin-1: ED gives
  // 0xA1, A0 gives 0xFF, and 80 is a C1 control and gives nothing.
  static const std::vector<Case> cases = {
      // Plain characters with their PC scan codes.
      {"letters", "aZq", {{'a', 0x1E}, {'Z', 0x2C}, {'q', 0x10}}},
      {"digits and symbols", "1!0/ ", {{'1', 0x02}, {'!', 0x02}, {'0', 0x0B}, {'/', 0x35}, {' ', 0x39}}},
      {"enter", "\r", {{13, 0x1C}}},
      {"tab", "\t", {{9, 0x0F}}},
      {"delete is backspace", "\x7f", {{8, 0x0E}}},
      {"ctrl-h is backspace", "\x08", {{8, 0x0E}}},
      {"ctrl-c", "\x03", {{3, 0x2E}}},
      {"ctrl-z", "\x1a", {{0x1A, 0x2C}}},
      // UTF-8 through the code page; characters it lacks are dropped.
      {"latin letters", "\xC3\xA9\xC3\xA4", {{0x82, 0}, {0x84, 0}}},
      {"box drawing", "\xE2\x94\x80\xE2\x95\x90", {{0xC4, 0}, {0xCD, 0}}},
      {"plus-minus and block", "\xC2\xB1\xE2\x96\x88", {{0xF1, 0}, {0xDB, 0}}},
      {"no code-page form",
       "\xE2\x82\xAC"
       "a\xF0\x9F\x98\x80"
       "b",
       {{'a', 0x1E}, {'b', 0x30}}},
      // xterm
      {"xterm up", "\x1b[A", {Ext(scan::Up)}},
      {"xterm down", "\x1b[B", {Ext(scan::Down)}},
      {"xterm right", "\x1b[C", {Ext(scan::Right)}},
      {"xterm left", "\x1b[D", {Ext(scan::Left)}},
      {"xterm home", "\x1b[H", {Ext(scan::Home)}},
      {"xterm end", "\x1b[F", {Ext(scan::End)}},
      {"xterm app up", "\x1bOA", {Ext(scan::Up)}},
      {"xterm app down", "\x1bOB", {Ext(scan::Down)}},
      {"xterm app right", "\x1bOC", {Ext(scan::Right)}},
      {"xterm app left", "\x1bOD", {Ext(scan::Left)}},
      {"xterm app home", "\x1bOH", {Ext(scan::Home)}},
      {"xterm app end", "\x1bOF", {Ext(scan::End)}},
      {"xterm f1-f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Ext(scan::F1), Ext(scan::F2), Ext(scan::F3), Ext(scan::F4)}},
      {"xterm f5-f8", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~", {Ext(scan::F5), Ext(scan::F6), Ext(scan::F7), Ext(scan::F8)}},
      {"xterm f9-f12",
       "\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {Ext(scan::F9), Ext(scan::F10), Ext(scan::F11), Ext(scan::F12)}},
      {"xterm ctrl-up", "\x1b[1;5A", {Ext(scan::Up)}},
      {"xterm shift-end", "\x1b[1;2F", {Ext(scan::End)}},
      {"xterm shift-f1", "\x1b[1;2P", {Ext(scan::F1)}},
      {"xterm ctrl-del", "\x1b[3;5~", {Ext(scan::Del)}},
      {"xterm shift-f5", "\x1b[15;2~", {Ext(scan::F5)}},
      {"old xterm shift-f1", "\x1bO2P", {Ext(scan::F1)}},
      // VT220, tmux and screen
      {"vt220 home", "\x1b[1~", {Ext(scan::Home)}},
      {"vt220 ins", "\x1b[2~", {Ext(scan::Ins)}},
      {"vt220 del", "\x1b[3~", {Ext(scan::Del)}},
      {"vt220 end", "\x1b[4~", {Ext(scan::End)}},
      {"vt220 pgup", "\x1b[5~", {Ext(scan::PgUp)}},
      {"vt220 pgdn", "\x1b[6~", {Ext(scan::PgDn)}},
      {"vt220 f1-f4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {Ext(scan::F1), Ext(scan::F2), Ext(scan::F3), Ext(scan::F4)}},
      // rxvt
      {"rxvt home", "\x1b[7~", {Ext(scan::Home)}},
      {"rxvt end", "\x1b[8~", {Ext(scan::End)}},
      {"rxvt shift-home", "\x1b[7$", {Ext(scan::Home)}},
      {"rxvt ctrl-end", "\x1b[8^", {Ext(scan::End)}},
      {"rxvt ctrl-shift-ins", "\x1b[2@", {Ext(scan::Ins)}},
      {"rxvt shift-pgup", "\x1b[5$", {Ext(scan::PgUp)}},
      {"rxvt ctrl-del", "\x1b[3^", {Ext(scan::Del)}},
      {"rxvt ctrl-f1", "\x1b[11^", {Ext(scan::F1)}},
      {"rxvt shift-f11", "\x1b[23$", {Ext(scan::F11)}},
      {"rxvt shift arrows",
       "\x1b[a\x1b[b\x1b[c\x1b[d",
       {Ext(scan::Up), Ext(scan::Down), Ext(scan::Right), Ext(scan::Left)}},
      {"rxvt ctrl arrows", "\x1bOa\x1bOd", {Ext(scan::Up), Ext(scan::Left)}},
      // Linux console
      {"linux f1-f5",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {Ext(scan::F1), Ext(scan::F2), Ext(scan::F3), Ext(scan::F4), Ext(scan::F5)}},
      // Keypad in application mode.
      {"keypad enter and digits", "\x1bOM\x1bOp\x1bOy\x1bOk", {{13, 0x1C}, {'0', 0x0B}, {'9', 0x0A}, {'+', 0x0D}}},
      // Mixed with text, Alt, ESC ESC.
      {"keys between characters",
       "x\x1b[Ay\x1b[6~z",
       {{'x', 0x2D}, Ext(scan::Up), {'y', 0x15}, Ext(scan::PgDn), {'z', 0x2C}}},
      {"alt+letter gives the letter", "\x1bx", {{'x', 0x2D}}},
      {"alt+enter gives enter", "\x1b\r", {{13, 0x1C}}},
      {"alt+utf8", "\x1b\xC3\xA9", {{0x82, 0}}},
      {"esc esc", "\x1b\x1b", {Esc, Esc}},
      {"esc then a key", "\x1b\x1b[B", {Esc, Ext(scan::Down)}},
      {"lone esc at the end", "ab\x1b", {{'a', 0x1E}, {'b', 0x30}, Esc}},
      // Complete key sequences of keys the PC lacks are one unknown key each.
      {"unknown tilde key", "\x1b[99~k", {Ext(scan::Unknown), {'k', 0x25}}},
      {"f13 and f20 of the vt220", "\x1b[25~\x1b[34~k", {Ext(scan::Unknown), Ext(scan::Unknown), {'k', 0x25}}},
      {"f16 of the linux console", "\x1b[29~", {Ext(scan::Unknown)}},
      {"shifted f13 of rxvt", "\x1b[25$\x1b[26^\x1b[28@", {Ext(scan::Unknown), Ext(scan::Unknown), Ext(scan::Unknown)}},
      {"tilde without a number", "\x1b[~", {Ext(scan::Unknown)}},
      {"keypad begin", "\x1b[Ek", {Ext(scan::Unknown), {'k', 0x25}}},
      {"modified keypad begin", "\x1b[1;5E", {Ext(scan::Unknown)}},
      {"unknown ss3", "\x1bOZk", {Ext(scan::Unknown), {'k', 0x25}}},
      {"f10 of some terminals", "\x1bOY", {Ext(scan::Unknown)}},
      {"keypad begin in application mode", "\x1bOu\x1bOE", {{'5', 0x06}, Ext(scan::Unknown)}},
      {"unknown linux console key", "\x1b[[Zk", {Ext(scan::Unknown), {'k', 0x25}}},
      // Parameters saturate: a number out of range makes no known key, one unknown key.
      {"up with a huge parameter", "\x1b[4294967297A", {Ext(scan::Unknown)}},
      {"home with a huge parameter", "\x1b[4294967297~", {Ext(scan::Unknown)}},
      {"overflowing parameter", "\x1b[44444444444A", {Ext(scan::Unknown)}},
      {"huge modifier", "\x1b[1;4294967298A\x1b[3;99999~", {Ext(scan::Unknown), Ext(scan::Unknown)}},
      {"huge rxvt key", "\x1b[4294967301$", {Ext(scan::Unknown)}},
      {"huge ss3 modifier", "\x1bO99999999999P", {Ext(scan::Unknown)}},
      {"parameter past the limit", "\x1b[65537~\x1b[65536A", {Ext(scan::Unknown), Ext(scan::Unknown)}},
      {"largest parameter", "\x1b[1;65535A", {Ext(scan::Up)}},
      {"leading zeros", "\x1b[0000000000000015~", {Ext(scan::F5)}},
      {"many parameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17Ak", {Ext(scan::Unknown), {'k', 0x25}}},
      {"very long parameter", "\x1b[" + std::string(5000, '9') + "~k", {Ext(scan::Unknown), {'k', 0x25}}},
      // Replies, reports and malformed sequences vanish whole.
      {"device attributes reply", "\x1b[?1;2ck", {{'k', 0x25}}},
      {"cursor position report", "\x1b[24;80Rk", {{'k', 0x25}}},
      {"bracketed paste marks", "\x1b[200~k\x1b[201~", {{'k', 0x25}}},
      {"focus in", "\x1b[Ik", {{'k', 0x25}}},
      {"focus out", "\x1b[Ok", {{'k', 0x25}}},
      {"mouse report", "\x1b[<0;10;5Mk", {{'k', 0x25}}},
      {"long mouse report", "\x1b[<0;" + std::string(40, '1') + ";5Mk", {{'k', 0x25}}},
      {"sub-parameters past the kept bytes", "\x1b[" + std::string(20, '1') + ":2~k", {{'k', 0x25}}},
      {"intermediate byte", "\x1b[1 qk", {{'k', 0x25}}},
      {"osc ended by bel", "\x1b]0;title A\x07k", {{'k', 0x25}}},
      {"osc ended by st", "\x1b]11;rgb:0000/0000/0000\x1b\\k", {{'k', 0x25}}},
      {"dcs", "\x1bP1$r0m\x1b\\k", {{'k', 0x25}}},
      {"apc", "\x1b_Gi=1;OK\x1b\\k", {{'k', 0x25}}},
      {"sequence cut by esc", "\x1b[1;\x1b[Bk", {Ext(scan::Down), {'k', 0x25}}},
      {"sequence cut by a control", "\x1b[12\rk", {{13, 0x1C}, {'k', 0x25}}},
      // Bytes that are not UTF-8 are taken as Latin-1.
      {"latin-1 byte", "\xE9x", {{0x82, 0}, {'x', 0x2D}}},
      {"stray continuation", "\xB1", {{0xF1, 0}}},
      {"c1 control dropped", "\x85k", {{'k', 0x25}}},
      {"surrogate is not utf-8", "\xED\xA0\x80", {{0xA1, 0}, {0xFF, 0}}},
  };
  return cases;
}

TEST(KeyDecoder, WholeInput) {
  for (const Case& c : Cases()) {
    // Both sides are compared as text, so a failure prints the keystrokes, and Show adds the bytes
    // that caused them.
    EXPECT_EQ(Str(Decode({{c.bytes, 0}})), Str(c.want)) << c.name << ": " << Show(c.bytes);
  }
}

TEST(KeyDecoder, InputSplitAtEveryPosition) {
  for (const Case& c : Cases()) {
    // The cut runs from 1 to size - 1, so neither part is empty. ESC [ A is tried as ESC | [ A and
    // as ESC [ | A; a case of a single byte has no cut and is passed over here.
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      // The rest arrives a little later, well within the Esc timeout.
      EXPECT_EQ(Str(Decode({{c.bytes.substr(0, cut), 100}, {c.bytes.substr(cut), 130}})), Str(c.want))
          << c.name << " cut at " << cut << ": " << Show(c.bytes);
    }
  }
}

TEST(KeyDecoder, InputOneByteAtATime) {
  for (const Case& c : Cases()) {
    std::vector<Chunk> chunks;
    // The bytes come 5 ms apart. A long case lasts far longer than the timeouts in total, about 25
    // seconds for the parameter of 5000 digits, so this also requires that waiting is measured
    // from the latest byte and not from the start of the sequence.
    for (size_t i = 0; i < c.bytes.size(); ++i) chunks.push_back({c.bytes.substr(i, 1), 7 + i * 5});
    EXPECT_EQ(Str(Decode(chunks)), Str(c.want)) << c.name << ": " << Show(c.bytes);
  }
}

TEST(KeyDecoder, TimingOfTheEscKey) {
  // One call on the decoder and the state expected right after it.
  struct Step {
    const char* feed;  // nullptr: Tick only
    uint64_t atMs;
    Keys want;  // keystrokes that came out of this step
    // The expected Deadline(): the time at which the caller must Tick again, or empty when no wait
    // is needed. A lone ESC has one because it may turn into a key by itself; a started sequence
    // such as ESC [ has none, since it is merely dropped when the next input comes too late.
    std::optional<uint64_t> deadline;
  };
  struct Timeline {
    const char* name;
    std::vector<Step> steps;
  };
  // The limit itself counts as expired. ESC at 1000 is still pending at 1049 and becomes a key at
  // 1050. Feed applies the same rule before it looks at new bytes: "[A" at 49 ms completes Up,
  // while at 50 ms it gives Esc, '[' and 'A'. A second ESC at 30 ms releases the first and starts
  // its own wait, which ends at 80.
  const Timeline timelines[] = {
      {"lone esc after 50 ms", {{"\x1b", 1000, {}, 1050}, {nullptr, 1049, {}, 1050}, {nullptr, 1050, {Esc}, {}}}},
      {"sequence completed at 49 ms", {{"\x1b", 0, {}, 50}, {"[A", 49, {Ext(scan::Up)}, {}}}},
      {"too late for a sequence", {{"\x1b", 0, {}, 50}, {"[A", 50, {Esc, {'[', 0x1A}, {'A', 0x1E}}, {}}}},
      {"alt within the timeout", {{"\x1b", 0, {}, 50}, {"x", 20, {{'x', 0x2D}}, {}}}},
      {"second esc waits anew",
       {{"\x1b", 0, {}, 50}, {"\x1b", 30, {Esc}, 80}, {nullptr, 79, {}, 80}, {nullptr, 80, {Esc}, {}}}},
      {"split sequence", {{"\x1b[1", 0, {}, {}}, {"5~", 20, {Ext(scan::F5)}, {}}}},
      {"stale sequence start is dropped", {{"\x1b[", 0, {}, {}}, {"A", 100, {{'A', 0x1E}}, {}}}},
      {"stale string is dropped", {{"\x1b]", 0, {}, {}}, {"q", 100, {{'q', 0x10}}, {}}}},
      {"lone latin-1 lead byte", {{"\xE9", 0, {}, 50}, {nullptr, 50, {{0x82, 0}}, {}}}},
      {"nothing pending", {{"ab", 0, {{'a', 0x1E}, {'b', 0x30}}, {}}, {nullptr, 500, {}, {}}}},
  };
  for (const Timeline& t : timelines) {
    // The decoder lives for the whole timeline, because each step builds on what the earlier ones
    // left pending.
    KeyDecoder d;
    for (size_t i = 0; i < t.steps.size(); ++i) {
      const Step& s = t.steps[i];
      if (s.feed) {
        d.Feed(s.feed, s.atMs);
      } else {
        d.Tick(s.atMs);
      }
      // Taking the keystrokes after each step ties them to the step that produced them; one that
      // came too early or too late fails here.
      EXPECT_EQ(Str(PopAll(d)), Str(s.want)) << t.name << " step " << i;
      EXPECT_EQ(d.Deadline(), s.deadline) << t.name << " step " << i;
    }
  }
}

TEST(KeyDecoder, EverySingleByte) {
  // All 256 bytes go through the same decoder, so a byte that left something behind would spoil
  // the result of the next one.
  KeyDecoder d;
  for (int b = 0; b < 256; ++b) {
    // Built with an explicit length, so that byte 0 is fed as one byte and not taken for the end
    // of a C string.
    const std::string one(1, static_cast<char>(b));
    d.Feed(one, static_cast<uint64_t>(b) * 100);
    // The Tick comes 60 ms after the byte, past the 50 ms wait, and 40 ms before the next byte.
    // Byte 5 is fed at 500, settled at 560 and followed by byte 6 at 600.
    d.Tick(static_cast<uint64_t>(b) * 100 + 60);
    const Keys keys = PopAll(d);
    SCOPED_TRACE(testing::Message() << "byte " << b);
    if (b == 0x1B) {
      EXPECT_EQ(Str(keys), Str({Esc}));
    } else if (b < 0x80) {
      // A fatal check, since the lines below read keys[0].
      ASSERT_EQ(keys.size(), 1u);
      // DEL is reported as Backspace, 8; the other codes below 0x80 keep their value, 0 included.
      EXPECT_EQ(keys[0].ch, b == 0x7F ? 8 : b);
      // For byte 0 the character is 0 as well, so the scan code is all that marks it as a real
      // key.
      EXPECT_NE(keys[0].scan, 0);
    } else if (b < 0xA0) {
      // 0x80 to 0x9F are C1 controls in Latin-1 and give no key.
      EXPECT_TRUE(keys.empty());
    } else {
      // Taken as Latin-1.
      const auto code = UnicodeToCp437(static_cast<char32_t>(b));
      // A character that the code page lacks must give no keystroke at all, hence the empty
      // string.
      EXPECT_EQ(Str(keys), code ? Str({{*code, 0}}) : "");
    }
  }
}

TEST(KeyDecoder, AnyBytesLeaveTheDecoderReadyForTheNextKey) {
  // A fixed seed gives the same junk in each run, so a failure can be repeated.
  uint32_t seed = 99;
  auto next = [&seed] {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The upper half is
    // returned because the low bits of such a generator repeat after a short period.
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 300; ++round) {
    std::string junk;
    const unsigned n = 1 + next() % 40;
    for (unsigned i = 0; i < n; ++i) {
      // Mostly the bytes of escape sequences, so that every state is reached.
      const std::string_view likely = "\x1b[O]P;0123~$^@ABCDHFPQRS\x07\\\xC3\xE2\x80\xA9";
      junk += (next() % 4 != 0) ? likely[next() % likely.size()] : static_cast<char>(next() & 0xFF);
    }
    KeyDecoder d;
    // The junk goes in as pieces of 1 to 5 bytes, the last one possibly shorter as substr stops at
    // the end. The offset doubles as the time, so all of it arrives within 40 ms and no wait runs
    // out in between.
    for (size_t at = 0; at < junk.size();) {
      const size_t len = 1 + next() % 5;
      d.Feed(junk.substr(at, len), at);
      at += len;
    }
    // Junk may well produce keys, but {0,0} would be a keystroke that names no key.
    for (const KeyStroke& k : PopAll(d)) EXPECT_FALSE(k.ch == 0 && k.scan == 0) << Show(junk);
    // By 1000 ms whatever the junk left open has gone stale, so q cannot be taken as Alt+q or as
    // the end of a sequence.
    d.Feed("q", 1000);
    d.Tick(2000);
    const Keys keys = PopAll(d);
    ASSERT_FALSE(keys.empty()) << Show(junk);
    // Only the last keystroke is compared: a pending ESC or lead byte may be released ahead of the
    // q.
    EXPECT_EQ(Str({keys.back()}), Str({{'q', 0x10}})) << Show(junk);
  }
}

}  // namespace
}  // namespace qz
