// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/list_ports.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "report/json_record.h"
#include "report/report.h"

namespace qz {
namespace {

using Access = ParportInfo::Access;

// Builds a port record for the tables. The node follows from the number, so Port(3, ...) is
// /dev/parport3, and the modes are the same for every port. There is no parameter for the second
// address range, so a case that needs one sets high on the returned record.
ParportInfo Port(int n, std::optional<unsigned> base, Access access, std::vector<std::string> holders = {},
                 int openErr = 0) {
  ParportInfo p;
  p.number = n;
  p.node = "/dev/parport" + std::to_string(n);
  p.base = base;
  // The text line repeats this string as it stands, while the JSON case Lpt2AndLpt3 expects it
  // split at the comma into ["PCSPP","TRISTATE"]; a change here must be made there too.
  p.modes = "PCSPP,TRISTATE";
  p.access = access;
  p.holders = std::move(holders);
  p.openErr = openErr;
  return p;
}

// One port and the pieces its text line must contain. The pieces are looked up separately, so
// their order and the words between them stay free.
struct LineCase {
  const char* name;
  ParportInfo port;
  std::vector<const char*> says;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// LineCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name << ": " << c.port.node << " says";
  for (const char* text : c.says) *os << " \"" << text << "\"";
}

class PortLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(PortLineTest, NamesNodeAddressModesAndWhatToDo) {
  const LineCase& c = GetParam();
  const std::string line = PortLine(c.port);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  // The first line break is also the last character, which rules out both a second line and a
  // missing end of line.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(line.rfind(c.port.node + ": ", 0), 0u) << line;
  // An empty mode list is let off this check, because there would be no text to look for after the
  // word.
  if (!c.port.modes.empty()) {
    EXPECT_NE(line.find("modes " + c.port.modes), std::string::npos) << line;
  }
  for (const char* text : c.says) EXPECT_NE(line.find(text), std::string::npos) << text << "\nin: " << line;
}

// The LPT name goes by the base address and not by the parport number: Port(0, 0x3BC) is LPT1, but
// Port(0, 0x378) is LPT2. Any other base, such as 0xD010, gets the advice for a card. Each name
// becomes part of a test name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortLineTest,
    ::testing::Values(
        LineCase{"Lpt1", Port(0, 0x3BC, Access::Ready), {"0x3BC (LPT1)", "this user can open it"}},
        LineCase{"Lpt2", Port(0, 0x378, Access::Ready), {"0x378 (LPT2)"}},
        LineCase{"Lpt3", Port(1, 0x278, Access::Ready), {"0x278 (LPT3)"}},
        LineCase{"PciCard",
                 Port(3, 0xD010, Access::Ready),
                 {"0xD010, at none of LPT1-3", "PCI/PCIe card: use QZCHECK_PORT=ppdev:/dev/parport3",
                  "with the parport drivers unloaded, QZCHECK_PORT=direct:0xD010)"}},
        LineCase{"PciCardWithSecondRange",
                 [] {
                   // With high set, the direct setting must carry both addresses, base first:
                   // 0xD010,0xD000. The case before it has no high and expects 0xD010 alone.
                   ParportInfo p = Port(3, 0xD010, Access::Ready);
                   p.high = 0xD000;
                   return p;
                 }(),
                 {"PCI/PCIe card: use QZCHECK_PORT=ppdev:/dev/parport3", "QZCHECK_PORT=direct:0xD010,0xD000)"}},
        LineCase{"AddressUnknown", Port(0, std::nullopt, Access::Ready), {"address unknown"}},
        LineCase{"NoNode", Port(0, 0x378, Access::NoNode), {"no device node /dev/parport0", "sudo modprobe ppdev"}},
        LineCase{"NoPermission",
                 Port(0, 0x378, Access::NoPermission, {}, EACCES),
                 {"cannot open /dev/parport0", "permission denied", "group lp", "sudo usermod -aG lp $USER"}},
        LineCase{"HeldByLp",
                 Port(0, 0x378, Access::Held, {"lp"}),
                 {"held by another driver (lp)", "sudo rmmod lp", "blacklist lp"}},
        LineCase{"BusyUnnamed", Port(0, 0x378, Access::Held), {"usually lp", "sudo rmmod lp"}},
        LineCase{"HeldByAProgram", Port(0, 0x378, Access::Held, {"ppdev0"}), {"held by ppdev0", "end the program"}},
        LineCase{"NoPort", Port(0, 0x378, Access::NoPort, {}, ENXIO), {"no port behind /dev/parport0"}},
        LineCase{"Other", Port(0, 0x378, Access::Other, {}, EIO), {"cannot open /dev/parport0", "Input/output error"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(ListPorts, OneLineForEachPortAndStatusZero) {
  const PortListing listing = ListPorts({Port(0, 0x378, Access::Ready), Port(1, 0x278, Access::NoPermission)});
  EXPECT_EQ(listing.status, 0);
  // The text is the port lines joined in the order given, with no heading and nothing between
  // them.
  EXPECT_EQ(listing.text, PortLine(Port(0, 0x378, Access::Ready)) + PortLine(Port(1, 0x278, Access::NoPermission)));
}

TEST(ListPorts, NoPortIsStatusOneWithHowToLoadTheDrivers) {
  const PortListing listing = ListPorts({});
  EXPECT_EQ(listing.status, 1);
  EXPECT_NE(listing.text.find("sudo modprobe parport_pc ppdev"), std::string::npos) << listing.text;
  EXPECT_EQ(listing.text.find('\n'), listing.text.size() - 1) << "one line";
}

TEST(ListPorts, AUsbPrinterCableIsNamedButIsNoPort) {
  const std::vector<UsbPrinter> usb = {UsbPrinter{0, "/dev/usb/lp0", "IEEE-1284 Controller"}};
  PortListing listing = ListPorts({}, usb);
  EXPECT_EQ(listing.status, 1) << "it cannot drive the box";
  // The printer's line comes after the advice for an empty list and does not replace it; the
  // status stays 1.
  EXPECT_EQ(listing.text, ListPorts({}).text + UsbPrinterLine(usb[0]));
  listing = ListPorts({Port(0, 0x378, Access::Ready)}, usb);
  EXPECT_EQ(listing.status, 0);
  EXPECT_EQ(listing.text, PortLine(Port(0, 0x378, Access::Ready)) + UsbPrinterLine(usb[0]));
}

// --list-ports --format=json: one document on one line, with its format's
// version; each port as the text line tells it, and its exit status.
struct JsonListCase {
  const char* name;
  std::vector<ParportInfo> ports;
  std::vector<UsbPrinter> usb;
  // 0 as soon as one port is listed, whatever its access; 1 when there is none, even if USB
  // printers are.
  int status;
  std::vector<std::string> says;  // pieces of the document
};

void PrintTo(const JsonListCase& c, std::ostream* os) {
  *os << c.name << ": " << c.ports.size() << " ports, " << c.usb.size() << " USB printers -> status " << c.status;
}

class JsonPortList : public ::testing::TestWithParam<JsonListCase> {};

TEST_P(JsonPortList, IsOneDocumentWithItsFormatVersion) {
  const JsonListCase& c = GetParam();
  const PortListing listing = ListPortsAsJson(c.ports, c.usb);
  // Comparing with the text listing keeps the two formats in step; the next check pins the value
  // itself, so that both cannot drift together.
  EXPECT_EQ(listing.status, ListPorts(c.ports, c.usb).status) << "the status of the text";
  EXPECT_EQ(listing.status, c.status);
  ASSERT_FALSE(listing.text.empty());
  EXPECT_EQ(listing.text.find('\n'), listing.text.size() - 1) << "one line: " << listing.text;
  std::string error;
  const std::optional<JsonRecord> doc = ParseJsonRecord(listing.text, &error);
  // This must stop the test on failure, since the lines below reach through doc.
  ASSERT_TRUE(doc.has_value()) << error << "\n" << listing.text;
  const JsonValue* version = doc->Find("format_version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->number, kPortListFormatVersion);
  ASSERT_NE(doc->Find("ports"), nullptr);
  EXPECT_EQ(doc->Find("ports")->kind, JsonValue::Kind::Array);
  ASSERT_NE(doc->Find("usb_printers"), nullptr);
  for (const std::string& piece : c.says)
    EXPECT_NE(listing.text.find(piece), std::string::npos) << piece << "\n" << listing.text;
  for (const ParportInfo& port : c.ports) {
    // The advice is the text line's, word for word.
    const std::string line = PortLine(port);
    // The advice starts after the first "; " that follows the modes and ends before the line
    // break. For "a, modes M; do x\n", 17 characters long, the separator is at 10, so at is 12 and
    // the length is 17 - 12 - 1 = 4, giving "do x".
    const size_t at = line.find("; ", line.find(", modes ")) + 2;
    const std::string advice = line.substr(at, line.size() - at - 1);
    // JsonString adds the quotes and escapes, and the closing brace requires the advice to be the
    // last member of the port's object.
    EXPECT_NE(listing.text.find("\"advice\":" + JsonString(advice) + "}"), std::string::npos) << advice;
  }
}

// A port with the less usual values together: two holders, a second range and no modes, which the
// JSON must show as an empty array and not as one empty name.
ParportInfo PciCard() {
  ParportInfo p = Port(3, 0xD010, Access::Held, {"lp", "plip"});
  p.high = 0xD000;
  p.modes = "";
  return p;
}

// Adjacent raw strings join into one piece and a comma starts the next, so within a piece the
// order of the members counts as well. A backslash in a raw string is a real character: the
// product name with quotes must appear escaped in the document, while an empty one becomes null.
INSTANTIATE_TEST_SUITE_P(
    Lists, JsonPortList,
    ::testing::Values(
        JsonListCase{"None", {}, {}, 1, {R"({"format_version":1,"ports":[],"usb_printers":[]})"}},
        JsonListCase{"Lpt2AndLpt3",
                     {Port(0, 0x378, Access::Ready), Port(1, 0x278, Access::NoPermission)},
                     {},
                     0,
                     {R"({"node":"/dev/parport0","number":0,"address":"0x378","lpt":2,"high":null,)"
                      R"("modes":["PCSPP","TRISTATE"],"access":"ready","holders":[],"port":"ppdev:/dev/parport0",)",
                      R"("address":"0x278","lpt":3,)", R"("access":"no-permission")"}},
        JsonListCase{"PciCardHeld",
                     {PciCard()},
                     {},
                     0,
                     {R"("address":"0xD010","lpt":null,"high":"0xD000","modes":[],"access":"held",)"
                      R"("holders":["lp","plip"],"port":"ppdev:/dev/parport3")"}},
        JsonListCase{"AddressUnknown",
                     {Port(2, std::nullopt, Access::NoNode)},
                     {},
                     0,
                     {R"("address":null,"lpt":null,)", R"("access":"no-node")"}},
        JsonListCase{"UsbPrinterOnly",
                     {},
                     {UsbPrinter{0, "/dev/usb/lp0", "IEEE-1284 \"Controller\""}, UsbPrinter{1, "/dev/usb/lp1", ""}},
                     1,
                     {R"("usb_printers":[{"node":"/dev/usb/lp0","number":0,"product":"IEEE-1284 \"Controller\""},)"
                      R"({"node":"/dev/usb/lp1","number":1,"product":null}]})"}}),
    [](const ::testing::TestParamInfo<JsonListCase>& info) { return std::string(info.param.name); });

// Status 0 means that a port was found, not that it can be used now.
TEST(ListPorts, AListedPortCountsEvenWhenItCannotBeOpened) {
  EXPECT_EQ(ListPorts({Port(0, 0x378, Access::Held, {"lp"})}).status, 0);
}

}  // namespace
}  // namespace qz
