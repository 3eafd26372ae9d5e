// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/port_backend.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/ports/ppdev_port.h"
#include "tests/platform/ports/fake_ppdev.h"

namespace qz {
namespace {

// A table of two made-up backends: the parser knows nothing but the table.
std::string NeedsArgument(std::string_view argument, bool colon) {
  // The colon is passed apart from the argument, so a check can tell "beta" from "beta:". This one
  // refuses both, since it wants text after the colon.
  return colon && !argument.empty() ? "" : "beta takes beta:THING";
}
// Fills the open slot of the table entries; the parser tests compare the chosen backend and never
// open it.
OpenedPort OpenNothing(const PortOpenRequest&) { return {}; }
// The nullptr stands where kBeta has its check, so alpha takes whatever follows its colon.
constexpr PortBackend kAlpha{"alpha", "alpha, alpha:X", "alpha (the first)", nullptr, OpenNothing};
constexpr PortBackend kBeta{"beta", "beta:THING", "beta:THING (the second)", NeedsArgument, OpenNothing};
// The order counts: the first entry is the choice when nothing is set. The tests compare
// addresses, so a choice must point at the table's own objects, not at copies.
const PortBackend* const kTable[] = {&kAlpha, &kBeta};

TEST(ParsePortChoice, UnsetChoosesTheFirstBackendOfTheTable) {
  std::string error;
  const std::optional<PortChoice> choice = ParsePortChoice(std::nullopt, kTable, &error);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->backend, &kAlpha);
  EXPECT_EQ(choice->argument, "");
}

TEST(ParsePortChoice, TheNameBeforeTheColonChoosesAndTheRestIsItsArgument) {
  std::string error;
  // Only the first colon splits: "beta" is the name and "x:y,z" the argument, with its later colon
  // and comma kept.
  std::optional<PortChoice> choice = ParsePortChoice(std::string("beta:x:y,z"), kTable, &error);
  ASSERT_TRUE(choice.has_value()) << error;
  EXPECT_EQ(choice->backend, &kBeta);
  EXPECT_EQ(choice->argument, "x:y,z");
  choice = ParsePortChoice(std::string("alpha:"), kTable, &error);
  ASSERT_TRUE(choice.has_value()) << "without a check, any argument goes";
  EXPECT_EQ(choice->backend, &kAlpha);
}

TEST(ParsePortChoice, TheBackendJudgesItsArgument) {
  for (const char* value : {"beta", "beta:"}) {
    std::string error;
    EXPECT_FALSE(ParsePortChoice(std::string(value), kTable, &error).has_value()) << value;
    // The check's own text must arrive unchanged, with nothing put in front.
    EXPECT_EQ(error, "beta takes beta:THING");
  }
}

TEST(ParsePortChoice, AnUnknownNameListsTheFormsOfTheTable) {
  std::string error;
  EXPECT_FALSE(ParsePortChoice(std::string("gamma"), kTable, &error).has_value());
  // The forms come from the second field of each entry, in table order. Commas join them and "or"
  // goes before the last one.
  EXPECT_EQ(error, "QZCHECK_PORT='gamma' names no port backend; use alpha, alpha:X or beta:THING");
  // With one entry the "or" falls inside that entry's own list: "alpha, alpha:X" becomes "alpha or
  // alpha:X".
  EXPECT_EQ(PortBackendForms(std::span<const PortBackend* const>(kTable, 1)), "alpha or alpha:X");
}

TEST(OpenPpdevPort, GivesTheCheckedPort) {
  test::FakePpdevSys sys;
  // AddParport writes the base in decimal, 632 for 0x278, into the fake proc file and returns the
  // node's script, so the status byte can be set in the same statement.
  sys.AddParport(0, 0x278).status = 0x33;
  const OpenedPort opened = OpenPpdevPort("", 0x278, sys);
  ASSERT_NE(opened.port, nullptr) << opened.error;
  EXPECT_EQ(opened.error, "");
  EXPECT_EQ(sys.Matching("ioctl /dev/parport0 PPCLAIM").size(), 1u) << "claimed before the program starts";
  // 0x279 is base + 1, the status register. The fake gives 0x33 only for PPRSTATUS, so this shows
  // that the read took that ioctl and that the byte came through unaltered.
  EXPECT_EQ(opened.port->In(0x279), 0x33);
}

TEST(OpenPpdevPort, GivesTheErrorLineWhenThePortCannotBeHad) {
  test::FakePpdevSys sys;
  sys.AddParport(0, 0x278).openErr = EACCES;
  const OpenedPort opened = OpenPpdevPort("", 0x278, sys);
  EXPECT_EQ(opened.port, nullptr);
  EXPECT_NE(opened.error.find("group lp"), std::string::npos) << opened.error;
}

TEST(OpenPpdevPort, UsesTheNamedNode) {
  test::FakePpdevSys sys;
  sys.AddParport(0, 0x278);
  // A second node with a default script and no proc entry. parport0 sits at the wanted address,
  // yet the log must show that only the named node was opened.
  sys.nodes["/dev/parport4"];
  const OpenedPort opened = OpenPpdevPort("/dev/parport4", 0x278, sys);
  ASSERT_NE(opened.port, nullptr) << opened.error;
  EXPECT_EQ(sys.Matching("open"), (std::vector<std::string>{"open /dev/parport4"}));
}

}  // namespace
}  // namespace qz
