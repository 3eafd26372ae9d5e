#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include "sim/wiring.h"

namespace qz::sim {
namespace {

using K = Fault::Kind;

TEST(SimOptions, EmptyTextGivesTheUsualBoxOnTheDefaultAddress) {
  std::string error;
  const std::optional<Options> o = ParseOptions("", &error);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->at, 0x278);
  EXPECT_EQ(o->variantCode, 1);
  EXPECT_FALSE(o->absent);
  EXPECT_TRUE(o->faults.empty());
}

TEST(SimOptions, GoodOptionsAreTakenAsGiven) {
  struct Case {
    const char* text;
    uint16_t at;
    int variant;
    bool absent;
    std::vector<Fault> faults;
  };
  const Case cases[] = {
      {"at=378", 0x378, 1, false, {}},
      {"at=3bc", 0x3BC, 1, false, {}},
      {"at=3BC,at=278", 0x278, 1, false, {}},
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
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Options> o = ParseOptions(c.text, &error);
    ASSERT_TRUE(o.has_value()) << c.text << ": " << error;
    EXPECT_EQ(o->at, c.at) << c.text;
    EXPECT_EQ(o->variantCode, c.variant) << c.text;
    EXPECT_EQ(o->absent, c.absent) << c.text;
    EXPECT_EQ(o->faults, c.faults) << c.text;
  }
}

TEST(SimOptions, BadOptionsGiveOneClearLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"foo", "sim: unknown option 'foo'"},
      {"foo=3", "sim: unknown option 'foo'"},
      {"stuck-high=5,bogus", "sim: unknown option 'bogus'"},
      {"stuck-low=41", "sim: pin 41 out of range 1-40 in 'stuck-low=41'"},
      {"stuck-low=0", "sim: pin 0 out of range 1-40 in 'stuck-low=0'"},
      {"stuck-high=99999999999", "sim: pin 99999999999 out of range 1-40 in 'stuck-high=99999999999'"},
      {"stuck-high=x", "sim: bad pin number 'x' in 'stuck-high=x'"},
      {"stuck-high=-3", "sim: bad pin number '-3' in 'stuck-high=-3'"},
      {"stuck-high=", "sim: option 'stuck-high' needs a value in 'stuck-high='"},
      {"stuck-high", "sim: option 'stuck-high' needs a value in 'stuck-high'"},
      {"cap-dead=5", "sim: pin 5 has no capacitor in 'cap-dead=5'"},
      {"cap-slow=31", "sim: pin 31 has no capacitor in 'cap-slow=31'"},
      {"osc-dead=7", "sim: pin 7 has no oscillator in 'osc-dead=7'"},
      {"id-wrong=6", "sim: probe pair 6 out of range 1-5 in 'id-wrong=6'"},
      {"id-wrong=0", "sim: probe pair 0 out of range 1-5 in 'id-wrong=0'"},
      {"id-wrong=a", "sim: bad number 'a' in 'id-wrong=a'"},
      {"vcp-dead=2", "sim: pin 2 has no VCP switch in 'vcp-dead=2'"},
      {"vhh-dead=2", "sim: pin 2 has no VHH switch in 'vhh-dead=2'"},
      {"vhhenc-dead=27", "sim: pin 27 has no VHHenc switch in 'vhhenc-dead=27'"},
      {"vop-dead=8", "sim: pin 8 has no VOP switch in 'vop-dead=8'"},
      {"vop-slow=2", "sim: pin 2 has no VOP switch in 'vop-slow=2'"},
      {"vopx-dead=8", "sim: pin 8 has no VOPX switch in 'vopx-dead=8'"},
      {"gnd-dead=17", "sim: pin 17 has no ground driver in 0xEF/0xF6/0xF7 in 'gnd-dead=17'"},
      {"modgnd-dead=20", "sim: pin 20 has no module ground driver in 'modgnd-dead=20'"},
      {"gnd-also=2:3", "sim: pin 2 has no ground driver in 'gnd-also=2:3'"},
      {"gnd-also=28:41", "sim: pin 41 out of range 1-40 in 'gnd-also=28:41'"},
      {"short=5", "sim: option 'short' needs two pins P:Q in 'short=5'"},
      {"short=5:5", "sim: the two pins must differ in 'short=5:5'"},
      {"short=5:", "sim: bad pin number '' in 'short=5:'"},
      {"at=300", "sim: address '300' is not 3BC, 378 or 278 in 'at=300'"},
      {"at=0x378", "sim: address '0x378' is not 3BC, 378 or 278 in 'at=0x378'"},
      {"variant=256", "sim: variant 256 out of range 0-255 in 'variant=256'"},
      {"variant=-1", "sim: bad number '-1' in 'variant=-1'"},
      {"variant=8x", "sim: bad number '8x' in 'variant=8x'"},
      {"absent=1", "sim: option 'absent' takes no value in 'absent=1'"},
      {"at=378,", "sim: empty option in 'at=378,'"},
      {",absent", "sim: empty option in ',absent'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseOptions(c.text, &error).has_value()) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  EXPECT_FALSE(ParseOptions("foo", nullptr).has_value()) << "no error line wanted";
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
  for (const Case& c : cases) EXPECT_EQ(WiredPins(c.family), c.pins) << static_cast<int>(c.family);
}

}  // namespace
}  // namespace qz::sim
