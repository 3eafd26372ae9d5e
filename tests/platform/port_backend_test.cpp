/*
 * Checks how the text of a port setting becomes a backend choice, and how a ppdev choice becomes
 * an opened port. The parsing cases hand an optional string to ParsePortChoice and compare the
 * parts of the result, or look at the error line when it is refused. The opening cases prepare a
 * FakePpdevSys first, call OpenPpdevPort on it, and then read the calls it noted. The result
 * carries either a port or an error line, so a test looks at the port pointer before it uses the
 * port.
 */
#include "platform/port_backend.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/platform/fake_ppdev.h"
#include "tests/support/param_names.h"

namespace qz {
namespace {

using Backend = PortChoice::Backend;

// With ok false only the error is checked, and the backend, node and options in the row are mere
// filler.
struct ChoiceCase {
  std::optional<std::string> value;
  bool ok;
  Backend backend;
  const char* node;
  const char* simOptions;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << "QZCHECK_PORT " << ::testing::PrintToString(c.value);
  if (!c.ok) {
    *os << " refused";
    return;
  }
  *os << " -> " << BackendName(c.backend) << " node \"" << c.node << "\" options \"" << c.simOptions << "\"";
}

// The value itself, "unset" when there is none; a trailing ':' is spelt out so
// that "sim:" and "sim" differ.
std::string ChoiceCaseName(const ::testing::TestParamInfo<ChoiceCase>& info) {
  const ChoiceCase& c = info.param;
  std::string value = c.value ? *c.value : "unset";
  if (!value.empty() && value.back() == ':') value += "colon";
  return (c.ok ? "" : "refused_") + test::ParamName(value);
}

class PortChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PortChoiceTest, ParsesTheVariable) {
  const ChoiceCase& c = GetParam();
  std::string error;
  const std::optional<PortChoice> choice = ParsePortChoice(c.value, &error);
  // This must stop the test on a mismatch, because the choice is dereferenced below.
  ASSERT_EQ(choice.has_value(), c.ok) << error;
  if (!c.ok) {
    // The value can be dereferenced here because the one row without a value is an accepted one.
    EXPECT_NE(error.find(*c.value), std::string::npos) << "the error quotes the value: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    return;
  }
  EXPECT_EQ(choice->backend, c.backend);
  EXPECT_EQ(choice->node, c.node);
  EXPECT_EQ(choice->simOptions, c.simOptions);
}

// Names match whole and by case, so "Direct" and "simulator" are refused. What follows the colon
// goes to the node for ppdev and to the options for sim. A colon with nothing after it is refused
// for ppdev but accepted for sim.
INSTANTIATE_TEST_SUITE_P(
    Values, PortChoiceTest,
    ::testing::Values(
        ChoiceCase{std::nullopt, true, Backend::Ppdev, "", ""}, ChoiceCase{"ppdev", true, Backend::Ppdev, "", ""},
        ChoiceCase{"ppdev:/dev/parport3", true, Backend::Ppdev, "/dev/parport3", ""},
        ChoiceCase{"direct", true, Backend::Direct, "", ""}, ChoiceCase{"sim", true, Backend::Sim, "", ""},
        ChoiceCase{"sim:", true, Backend::Sim, "", ""},
        ChoiceCase{"sim:at=378,absent", true, Backend::Sim, "", "at=378,absent"},
        ChoiceCase{"sim:bogus", true, Backend::Sim, "", "bogus"},  // the simulator judges its options
        ChoiceCase{"ppdev:", false, Backend::Ppdev, "", ""}, ChoiceCase{"", false, Backend::Ppdev, "", ""},
        ChoiceCase{"Direct", false, Backend::Ppdev, "", ""}, ChoiceCase{"simulator", false, Backend::Ppdev, "", ""},
        ChoiceCase{"parport0", false, Backend::Ppdev, "", ""}),
    ChoiceCaseName);

TEST(OpenPpdevPort, GivesTheCheckedPort) {
  test::FakePpdevSys sys;
  sys.AddParport(0, 0x278).status = 0x33;
  const OpenedPort opened = OpenPpdevPort(PortChoice{}, 0x278, sys);
  ASSERT_NE(opened.port, nullptr) << opened.error;
  EXPECT_EQ(opened.error, "");
  // Nothing has been read through the port yet, so the claim can only come from the opening
  // itself.
  EXPECT_EQ(sys.Matching("ioctl /dev/parport0 PPCLAIM").size(), 1u) << "claimed before the program starts";
  // 0x279 is the base plus 1, the status register, so the read gives the status set on the fake
  // above.
  EXPECT_EQ(opened.port->In(0x279), 0x33);
}

TEST(OpenPpdevPort, GivesTheErrorLineWhenThePortCannotBeHad) {
  test::FakePpdevSys sys;
  sys.AddParport(0, 0x278).openErr = EACCES;
  const OpenedPort opened = OpenPpdevPort(PortChoice{}, 0x278, sys);
  EXPECT_EQ(opened.port, nullptr);
  EXPECT_NE(opened.error.find("group lp"), std::string::npos) << opened.error;
}

TEST(OpenPpdevPort, UsesTheNamedNode) {
  test::FakePpdevSys sys;
  sys.AddParport(0, 0x278);
  // Indexing is enough to put the node into the fake; it needs no settings of its own.
  sys.nodes["/dev/parport4"];
  PortChoice choice;
  choice.node = "/dev/parport4";
  const OpenedPort opened = OpenPpdevPort(choice, 0x278, sys);
  ASSERT_NE(opened.port, nullptr) << opened.error;
  // The node at 0x278 is there too, and the exact list shows that a named node is opened without
  // trying the others.
  EXPECT_EQ(sys.Matching("open"), (std::vector<std::string>{"open /dev/parport4"}));
}

}  // namespace
}  // namespace qz
