// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include "sim/wiring.h"
#include "tests/support/fault_print.h"

namespace qz::sim {
namespace {

using K = Fault::Kind;

// Empty text is good input and gives a box with its defaults, while an empty item beside a comma
// is refused further down. The defaults checked here are the values that rows of the next table
// repeat for whatever their text leaves alone.
TEST(SimOptions, EmptyTextGivesTheUsualBoxOnTheDefaultAddress) {
  std::string error;
  const std::optional<Options> o = ParseOptions("", &error);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->at, 0x278);
  EXPECT_EQ(o->variantCode, 1);
  EXPECT_FALSE(o->absent);
  EXPECT_TRUE(o->faults.empty());
}

// Each row gives the whole outcome, so an option that also disturbed a neighbouring field would
// fail. When an option is repeated the last one wins: "at=3BC,at=278" ends at 0x278. Hex digits
// and LPT names are taken in either case.
TEST(SimOptions, GoodOptionsAreTakenAsGiven) {
  struct Case {
    const char* text;
    uint16_t at;
    int variant;
    bool absent;
    // A fault is its kind, its pin and a second number whose meaning goes with the kind: the other
    // pin in {Short, 12, 3}, the percentage in {Flaky, 20, 30, 0}, where the last 0 is the seed.
    // id-wrong has no pin, so its 5 stands second, after a pin of 0.
    std::vector<Fault> faults;
  };
  const Case cases[] = {
      {"at=378", 0x378, 1, false, {}},
      {"at=3bc", 0x3BC, 1, false, {}},
      {"at=3BC,at=278", 0x278, 1, false, {}},
      {"at=0x378", 0x378, 1, false, {}},  // the forms of --address, one parser for both
      {"at=LPT1", 0x3BC, 1, false, {}},
      {"at=lpt3", 0x278, 1, false, {}},
      {"variant=8", 0x278, 8, false, {}},
      {"variant=0", 0x278, 0, false, {}},
      {"variant=255", 0x278, 255, false, {}},
      {"absent", 0x278, 1, true, {}},
      {"at=378,variant=8,stuck-high=5,short=12:3", 0x378, 8, false, {{K::StuckHigh, 5, 0}, {K::Short, 12, 3}}},
      {"stuck-low=1,no-drive-high=40", 0x278, 1, false, {{K::StuckLow, 1, 0}, {K::NoDriveHigh, 40, 0}}},
      {"cap-dead=30,cap-slow=34", 0x278, 1, false, {{K::CapDead, 30, 0}, {K::CapSlow, 34, 0}}},
      {"gnd-dead=20,modgnd-dead=29", 0x278, 1, false, {{K::GndDead, 20, 0}, {K::ModGndDead, 29, 0}}},
      {"gnd-also=28:29,gnd-also=17:1", 0x278, 1, false, {{K::GndAlso, 28, 29}, {K::GndAlso, 17, 1}}},
      {"vcp-dead=39,vhh-dead=3,vhhenc-dead=33",
       0x278,
       1,
       false,
       {{K::VcpDead, 39, 0}, {K::VhhDead, 3, 0}, {K::VhhencDead, 33, 0}}},
      {"vop-dead=36,vopx-dead=25,vop-slow=1",
       0x278,
       1,
       false,
       {{K::VopDead, 36, 0}, {K::VopxDead, 25, 0}, {K::VopSlow, 1, 0}}},
      {"osc-dead=19,id-wrong=5", 0x278, 1, false, {{K::OscDead, 19, 0}, {K::IdWrong, 0, 5}}},
      {"flaky=20:30,flaky=1:0:4294967295", 0x278, 1, false, {{K::Flaky, 20, 30, 0}, {K::Flaky, 1, 0, 4294967295U}}},
      {"flaky=40:100:7", 0x278, 1, false, {{K::Flaky, 40, 100, 7}}},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Options> o = ParseOptions(c.text, &error);
    // An assertion and not an expectation, because the lines below dereference the result. The
    // first refused row therefore ends the test, and the rows after it are not tried.
    ASSERT_TRUE(o.has_value()) << c.text << ": " << error;
    EXPECT_EQ(o->at, c.at) << c.text;
    EXPECT_EQ(o->variantCode, c.variant) << c.text;
    EXPECT_EQ(o->absent, c.absent) << c.text;
    // The vectors are compared element by element, so faults must come out in the order of the
    // text: "stuck-high=5,short=12:3" gives the stuck pin first and the short second.
    EXPECT_EQ(o->faults, c.faults) << c.text;
  }
}

// The box's own options, then every fault of the option table, in its order.
std::string UnknownOptionTail() {
  // These five names are written out by hand, so a new option of the box itself must be added here
  // too. A new fault option needs no change, as its name comes from the loop.
  std::string tail = "; the options are at, variant, absent, after, record";
  for (const std::string& name : FaultOptionNames()) tail += ", " + name;
  return tail;
}
const std::string kUnknown = UnknownOptionTail();

// The tails begin with their own "; " because they are appended straight after the quoted item.
// The top seed is 2^32 - 1, and the tables try both sides of it: 4294967295 is taken and
// 4294967296 refused.
const std::string kFlakyTakes =
    "; flaky takes P:PERCENT or P:PERCENT:SEED, P a pin 1-40, PERCENT 0-100, SEED 0-4294967295";
const std::string kAfterTakes = "; after takes the seconds the box is powered before its faults act, 0-1000000";

// Without the option the delay is 0. It belongs to the box and not to the fault beside it, so it
// may stand before or after one, and of "after=5,after=7" the 7 counts. The last good value,
// 1000000, is the partner of the refused 1000001 in the next table.
TEST(SimOptions, AfterGivesTheSecondsBeforeTheFaultsAct) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"", 0},
      {"after=0", 0},
      {"after=90,stuck-high=3", 90},
      {"stuck-high=3,after=1000000", 1000000},
      {"after=5,after=7", 7},
  };
  for (const auto& [text, seconds] : cases) {
    std::string error;
    const std::optional<Options> o = ParseOptions(text, &error);
    ASSERT_TRUE(o.has_value()) << text << ": " << error;
    EXPECT_EQ(o->afterSeconds, seconds) << text;
  }
}

const std::string kAtTakes = "; at takes 3BC, 378 or 278 (0x optional) or LPT1, LPT2, LPT3";

// A message names what is wrong, quotes the offending item and, for most options, ends with what
// the option takes. Only the bad item is quoted, so "stuck-high=5,bogus" complains of 'bogus'
// alone; an empty item has nothing to quote, so there the whole text is shown.
TEST(SimOptions, BadOptionsGiveOneClearLine) {
  struct Case {
    const char* text;
    // The complete line, compared exactly: a change of wording in the parser has to be made here
    // as well.
    std::string error;
  };
  // Some rows fix which of two complaints is given. A number too large for 32 bits, 99999999999,
  // is still out of range and not malformed, while -3 is malformed because of its sign.
  // "at=0x0378" is refused although its value is a good address, so the spelling counts. In
  // "flaky=20:30:1:2" everything after the second colon is the seed, hence '1:2'.
  const Case cases[] = {
      {"foo", "sim: unknown option 'foo'" + kUnknown},
      {"foo=3", "sim: unknown option 'foo'" + kUnknown},
      {"stuck-high=5,bogus", "sim: unknown option 'bogus'" + kUnknown},
      {"stuck-low=41", "sim: pin 41 out of range 1-40 in 'stuck-low=41'; stuck-low takes pins 1-40"},
      {"stuck-low=0", "sim: pin 0 out of range 1-40 in 'stuck-low=0'; stuck-low takes pins 1-40"},
      {"stuck-high=99999999999",
       "sim: pin 99999999999 out of range 1-40 in 'stuck-high=99999999999'; stuck-high takes pins 1-40"},
      {"stuck-high=x", "sim: bad pin number 'x' in 'stuck-high=x'; stuck-high takes pins 1-40"},
      {"stuck-high=-3", "sim: bad pin number '-3' in 'stuck-high=-3'; stuck-high takes pins 1-40"},
      {"stuck-high=", "sim: option 'stuck-high' needs a value in 'stuck-high='; stuck-high takes pins 1-40"},
      {"stuck-high", "sim: option 'stuck-high' needs a value in 'stuck-high'; stuck-high takes pins 1-40"},
      {"cap-dead=5", "sim: pin 5 has no capacitor in 'cap-dead=5'; cap-dead takes pins 30, 32, 34 or 40"},
      {"cap-slow=31", "sim: pin 31 has no capacitor in 'cap-slow=31'; cap-slow takes pins 30, 32, 34 or 40"},
      {"osc-dead=7", "sim: pin 7 has no oscillator in 'osc-dead=7'; osc-dead takes pins 2, 3, 18 or 19"},
      {"id-wrong=6", "sim: probe pair 6 out of range 1-5 in 'id-wrong=6'; id-wrong takes a probe pair 1-5"},
      {"id-wrong=0", "sim: probe pair 0 out of range 1-5 in 'id-wrong=0'; id-wrong takes a probe pair 1-5"},
      {"id-wrong=a", "sim: bad number 'a' in 'id-wrong=a'; id-wrong takes a probe pair 1-5"},
      {"vcp-dead=2",
       "sim: pin 2 has no VCP switch in 'vcp-dead=2'; vcp-dead takes pins 1, 5, 7-10, 12, 13, 15, 16, 19-21, 24-34, "
       "36, 39 or 40"},
      {"vhh-dead=2", "sim: pin 2 has no VHH switch in 'vhh-dead=2'; vhh-dead takes pins 1, 3, 8-32, 34, 38 or 40"},
      {"vhhenc-dead=27", "sim: pin 27 has no VHHenc switch in 'vhhenc-dead=27'; vhhenc-dead takes pins 28-34"},
      {"vop-dead=8", "sim: pin 8 has no VOP switch in 'vop-dead=8'; vop-dead takes pins 1, 5-7, 9-32 or 36"},
      {"vop-slow=2", "sim: pin 2 has no VOP switch in 'vop-slow=2'; vop-slow takes pins 1, 5-7, 9-32 or 36"},
      {"vopx-dead=8", "sim: pin 8 has no VOPX switch in 'vopx-dead=8'; vopx-dead takes pins 7 or 25"},
      {"gnd-dead=17",
       "sim: pin 17 has no ground driver in 0xEF/0xF6/0xF7 in 'gnd-dead=17'; gnd-dead takes pins 1, 8, 10, 11, 14, 16, "
       "20, 21, 25, 27-30 or 40"},
      {"modgnd-dead=20",
       "sim: pin 20 has no module ground driver in 'modgnd-dead=20'; modgnd-dead takes pins 17, 19, 29, 31 or 32"},
      {"gnd-also=2:3",
       "sim: pin 2 has no ground driver in 'gnd-also=2:3'; gnd-also takes two different pins P:Q, P one of 1, 8, 10, "
       "11, 14, 16, 17, 19-21, 25, 27-32 or 40, Q 1-40"},
      {"gnd-also=28:41",
       "sim: pin 41 out of range 1-40 in 'gnd-also=28:41'; gnd-also takes two different pins P:Q, P one of 1, 8, 10, "
       "11, 14, 16, 17, 19-21, 25, 27-32 or 40, Q 1-40"},
      {"short=5", "sim: option 'short' needs two pins P:Q in 'short=5'; short takes two different pins P:Q, each 1-40"},
      {"short=5:5", "sim: the two pins must differ in 'short=5:5'; short takes two different pins P:Q, each 1-40"},
      {"short=5:", "sim: bad pin number '' in 'short=5:'; short takes two different pins P:Q, each 1-40"},
      {"at=300", "sim: address '300' is not 0x3BC, 0x378 or 0x278 in 'at=300'" + kAtTakes},
      {"at=0x0378", "sim: address '0x0378' is not 0x3BC, 0x378 or 0x278 in 'at=0x0378'" + kAtTakes},
      {"at=LPT4", "sim: address 'LPT4' is not 0x3BC, 0x378 or 0x278 in 'at=LPT4'" + kAtTakes},
      {"at=", "sim: option 'at' needs a value in 'at='" + kAtTakes},
      {"variant=256", "sim: variant 256 out of range 0-255 in 'variant=256'"},
      {"variant=-1", "sim: bad number '-1' in 'variant=-1'; variant takes a decimal number 0-255"},
      {"variant=8x", "sim: bad number '8x' in 'variant=8x'; variant takes a decimal number 0-255"},
      {"absent=1", "sim: option 'absent' takes no value in 'absent=1'"},
      {"flaky=20", "sim: option 'flaky' needs P:PERCENT in 'flaky=20'" + kFlakyTakes},
      {"flaky=41:30", "sim: pin 41 out of range 1-40 in 'flaky=41:30'" + kFlakyTakes},
      {"flaky=20:101", "sim: percentage '101' is not a whole number 0-100 in 'flaky=20:101'" + kFlakyTakes},
      {"flaky=20:", "sim: percentage '' is not a whole number 0-100 in 'flaky=20:'" + kFlakyTakes},
      {"flaky=20:3.5", "sim: percentage '3.5' is not a whole number 0-100 in 'flaky=20:3.5'" + kFlakyTakes},
      {"flaky=20:30:", "sim: seed '' is not a whole number 0-4294967295 in 'flaky=20:30:'" + kFlakyTakes},
      {"flaky=20:30:4294967296",
       "sim: seed '4294967296' is not a whole number 0-4294967295 in 'flaky=20:30:4294967296'" + kFlakyTakes},
      {"flaky=20:30:1:2", "sim: seed '1:2' is not a whole number 0-4294967295 in 'flaky=20:30:1:2'" + kFlakyTakes},
      {"flaky", "sim: option 'flaky' needs a value in 'flaky'" + kFlakyTakes},
      {"after", "sim: option 'after' needs a value in 'after'" + kAfterTakes},
      {"after=", "sim: option 'after' needs a value in 'after='" + kAfterTakes},
      {"after=1m", "sim: bad number of seconds '1m' in 'after=1m'" + kAfterTakes},
      {"after=1000001", "sim: bad number of seconds '1000001' in 'after=1000001'" + kAfterTakes},
      {"at=378,", "sim: empty option in 'at=378,'"},
      {",absent", "sim: empty option in ',absent'"},
      // Control bytes in the text are shown as \xHH: the message stays one line and sends no escape.
      {"foo\nbar", "sim: unknown option 'foo\\x0Abar'" + kUnknown},
      {"at=\x1B[2J", "sim: address '\\x1B[2J' is not 0x3BC, 0x378 or 0x278 in 'at=\\x1B[2J'" + kAtTakes},
  };
  for (const Case& c : cases) {
    // Fresh for each row, so a message left by the row before cannot satisfy the comparison.
    std::string error;
    EXPECT_FALSE(ParseOptions(c.text, &error).has_value()) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // The error pointer may be null; the refusal then shows only in the empty result.
  EXPECT_FALSE(ParseOptions("foo", nullptr).has_value()) << "no error line wanted";
}

// Three neighbouring pins or more become a range and two stay apart, so 1, 2, 3, 5, 6, 40 reads
// "1-3, 5, 6 or 40". The "or" stands before the last item, and a single range such as "38-40" has
// none.
TEST(SimOptions, PinListsNameEveryPinInOrderWithRunsShortened) {
  auto mask = [](std::initializer_list<int> pins) {
    PinMask m = 0;
    for (int p : pins) m |= PinBit(p);
    return m;
  };
  const std::pair<PinMask, std::string> cases[] = {
      {mask({7}), "7"},
      {mask({7, 25}), "7 or 25"},
      {mask({30, 32, 34, 40}), "30, 32, 34 or 40"},
      {mask({1, 2}), "1 or 2"},
      {mask({1, 2, 3}), "1-3"},
      {mask({1, 2, 3, 5, 6, 40}), "1-3, 5, 6 or 40"},
      {mask({38, 39, 40}), "38-40"},
      {kAllPins, "1-40"},
      {0, ""},
  };
  for (const auto& [pins, text] : cases) EXPECT_EQ(PinListText(pins), text);
}

// The pins an option's message names are exactly the pins the option takes.
TEST(SimOptions, EveryFaultOptionNamesThePinsItTakes) {
  // The accepted pins are found by trying: each option is parsed with pins 1 to 40 in turn and the
  // ones that pass are gathered in a mask. A new fault option is covered at once, but one that
  // needs more than a single pin must also be added to the pair test below.
  for (const std::string& name : FaultOptionNames()) {
    const std::string pins = FaultOptionPins(name);
    // Handled first because its empty pin list would fail the assertion below.
    if (name == "id-wrong") {
      EXPECT_EQ(pins, "") << "takes a probe pair, not a pin";
      continue;
    }
    ASSERT_FALSE(pins.empty()) << name;
    // These need a second number after a colon. For flaky it is a percentage and not a pin.
    const bool pair = name == "short" || name == "gnd-also" || name == "flaky";
    PinMask accepted = 0;
    std::string refusal;
    for (int pin = 1; pin <= 40; ++pin) {
      // The second number must never be the cause of a refusal. It is 40, or 39 when the pin
      // itself is 40, so the two differ as short and gnd-also demand, and both values are also
      // good percentages for flaky.
      const int other = pin == 40 ? 39 : 40;
      std::string item = name + "=" + std::to_string(pin);
      if (pair) {  // appended: g++ 12 at -O3 warns falsely (-Wrestrict) on ":" + std::string
        item += ':';
        item += std::to_string(other);
      }
      std::string error;
      if (ParseOptions(item, &error)) {
        accepted |= PinBit(pin);
      } else {
        // Only the last refusal is kept: for cap-dead, which takes 30, 32, 34 and 40, it is the
        // one for pin 39.
        refusal = error;
      }
    }
    EXPECT_EQ(PinListText(accepted), pins) << name;
    // An option that takes all forty pins was never refused, so there is no message to search.
    if (accepted != kAllPins) {
      EXPECT_NE(refusal.find(name + " takes "), std::string::npos) << refusal;
      EXPECT_NE(refusal.find(pins), std::string::npos) << refusal;
    }
  }
}

// The wiring must give each family exactly the pins its self-test step walks.
TEST(SimWiring, EveryFamilyReachesThePinsItsStepWalks) {
  auto mask = [](std::initializer_list<int> pins) {
    PinMask m = 0;
    for (int p : pins) m |= PinBit(p);
    return m;
  };
  struct Case {
    Family family;
    PinMask pins;
  };
  // Families may share pins: 29 has both a ground and a module ground driver. Together those two
  // rows make up the pins that gnd-also takes as its first.
  const Case cases[] = {
      {Family::Ground, mask({1, 8, 10, 11, 14, 16, 20, 21, 25, 27, 28, 29, 30, 40})},
      {Family::ModuleGround, mask({17, 19, 29, 31, 32})},
      {Family::Vcp,
       mask({1, 5, 7, 8, 9, 10, 12, 13, 15, 16, 19, 20, 21, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 39, 40})},
      {Family::Vhh, mask({1,  3,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                          21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 38, 40})},
      {Family::Vhhenc, mask({28, 29, 30, 31, 32, 33, 34})},
      {Family::Vop, mask({1,  5,  6,  7,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                          20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 36})},
      {Family::Vopx, mask({7, 25})},
      {Family::Capacitor, mask({30, 32, 34, 40})},
      {Family::Oscillator, mask({2, 3, 18, 19})},
  };
  // Whole masks are compared, so a pin too many fails just as a missing one does. A failure shows
  // the family as its number.
  for (const Case& c : cases) EXPECT_EQ(WiredPins(c.family), c.pins) << static_cast<int>(c.family);
}

}  // namespace
}  // namespace qz::sim
