// SPDX-License-Identifier: GPL-2.0-or-later
// The station's file of boxes: the boxes of a good file, and each bad line
// refused with its FILE:LINE before any box is touched.
#include "app/station_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/command_line.h"
#include "app/port_backends.h"
#include "tests/support/param_names.h"

namespace qz {
namespace {

// Hands texts held in memory to ParseStationFile, together with the program's port backends, and
// checks either the boxes that come back or the error line. The first test walks through a good
// text box by box. The table test then runs each bad text by itself and checks where its error
// points and what it names. The file name passed in is there to be found again at the head of the
// error.
TEST(StationFile, TakesEachBoxWithItsLabelPortAndLine) {
  std::string error;
  const auto boxes = ParseStationFile("line.txt",
                                      "# the line's card\n"
                                      "\n"
                                      "QZ-0417 ppdev:/dev/parport0\n"
                                      "  Box 2\t direct:0x378  \r\n"
                                      "spare sim:gnd-dead=20",
                                      ProgramPortBackends(), &error);
  ASSERT_TRUE(boxes) << error;
  ASSERT_EQ(boxes->size(), 3u);
  EXPECT_EQ((*boxes)[0].label, "QZ-0417");
  EXPECT_EQ((*boxes)[0].port, "ppdev:/dev/parport0");
  EXPECT_EQ((*boxes)[0].line, 3u);
  EXPECT_EQ((*boxes)[1].label, "Box 2");  // the label may hold blanks; the port follows the last run of them
  // The blanks and the carriage return after the port are dropped, so a file with CRLF line ends
  // reads the same.
  EXPECT_EQ((*boxes)[1].port, "direct:0x378");
  EXPECT_EQ((*boxes)[1].line, 4u);
  // The last line has no newline and still gives its box.
  EXPECT_EQ((*boxes)[2].label, "spare");
  EXPECT_EQ((*boxes)[2].port, "sim:gnd-dead=20");
  EXPECT_EQ((*boxes)[2].line, 5u);
}

struct BadFile {
  const char* name;
  std::string text;
  const char* where;  // "FILE:LINE: " the error starts with
  const char* named;  // what else it names
};

void PrintTo(const BadFile& c, std::ostream* os) {
  *os << c.name << ": " << ::testing::PrintToString(c.text) << " -> " << c.where << "..." << c.named;
}

class BadStationFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadStationFile, IsOneLineNamingItsFileAndLine) {
  const BadFile& c = GetParam();
  std::string error;
  EXPECT_FALSE(ParseStationFile("st.txt", c.text, ProgramPortBackends(), &error));
  // A search from the back limited to position 0 can match only at the very start, so 0 means that
  // the error opens with the place.
  EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
  EXPECT_NE(error.find(c.named), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// One character over the limit: with the limit of 64 that the error names, this label has 65.
const std::string kLongLabel(kMaxLabelCharacters + 1, 'x');

// Good lines ahead of the bad one show that the error counts lines. In LabelTwice the three ports
// differ, so only the label can be at fault. The control character's text is split in two because
// \x01B would be read as one longer escape. NoBox expects no line number, as no single line is to
// blame.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadStationFile,
    ::testing::Values(BadFile{"UnknownPortForm", "A sim\nB lpt:1\n", "st.txt:2: ", "lpt:1"},
                      BadFile{"BadDirectAddress", "A direct:0x12345\n", "st.txt:1: ", "0x12345"},
                      BadFile{"DirectWithAnEmptyAddress", "# c\nA direct:\n", "st.txt:2: ", "direct"},
                      BadFile{"UnknownSimOption", "A sim:at=278\nB sim:warp=9\n", "st.txt:2: ", "warp"},
                      BadFile{"SimPinOutOfRange", "A sim:gnd-dead=41\n", "st.txt:1: ", "gnd-dead"},
                      BadFile{"SimWithAWrongOption", "A sim\nB sim:cap-dead=1\n", "st.txt:2: ", "cap-dead=1"},
                      BadFile{"SimWithAnUnknownOption", "A sim:at=378,bogus\n", "st.txt:1: ", "unknown option 'bogus'"},
                      BadFile{"NoPort", "\n\nonlyalabel\n", "st.txt:3: ", "no port"},
                      BadFile{"LabelTooLong", kLongLabel + " sim\n", "st.txt:1: ", "1 to 64"},
                      BadFile{"LabelWithAControlCharacter",
                              "A\x01"
                              "B sim\n",
                              "st.txt:1: ", "label"},
                      BadFile{"LabelNotUtf8", "A\xff sim\n", "st.txt:1: ", "label"},
                      BadFile{"LabelTwice", "A sim\nB sim:variant=1\nA sim:at=278\n",
                              "st.txt:3: ", "'A' is named twice (line 1"},
                      BadFile{"PortTwice", "A sim\nB sim\n", "st.txt:2: ", "'sim' is named twice (line 1"},
                      BadFile{"NoBox", "# nothing\n\n", "st.txt:", "names no box"},
                      BadFile{"TooLong", std::string(kMaxStationFileBytes + 1, '#'), "st.txt:1: ", "longer"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return test::ParamName(info.param.name); });

}  // namespace
}  // namespace qz
