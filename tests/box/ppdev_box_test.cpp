// SPDX-License-Identifier: GPL-2.0-or-later
// The ppdev face of the box without FUSE: the request numbers against the
// kernel's header, each request's register accesses, and the claim rules
// between open files.
#include "box/ppdev_box.h"

#include <gtest/gtest.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/time.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/param_names.h"

namespace qz::box {
namespace {

// Drives PpdevBox through its file calls (Open, Ioctl, Read, Write, Release) while a recording
// port stands below it, so that a test sees both the answer to a request and the register accesses
// it caused. The numbers are checked against the kernel's header first. One table then follows
// requests on a single claimed file, and another follows two files that compete for the port. The
// last tests cover the state a file keeps between claims and the errors around reading, writing
// and closing. Expected accesses are written for this base: data at 278, status at 279, control at
// 27A.
constexpr uint16_t kBase = 0x278;

// Records every access as "out 27A 04" / "in 279"; reads give `status` at
// base + 1 and `driven` at the data register.
class RecordingPort : public PortIo {
 public:
  // Grows until a test clears it, so a test clears it just before the step whose accesses it
  // compares.
  std::vector<std::string> log;
  uint8_t status = 0x87;
  uint8_t driven = 0xA5;
  void Out(uint16_t port, uint8_t value) override { log.push_back("out " + test::Hex(port) + " " + test::Hex(value)); }
  uint8_t In(uint16_t port) override {
    log.push_back("in " + test::Hex(port));
    // Only the status register has its own value, and a read of any other port gives the driven
    // byte.
    return port == kBase + 1 ? status : driven;
  }
  // Pauses are not recorded, so the expected accesses do not depend on them.
  void IoPause() override {}
};

TEST(PpdevBoxNumbers, AreTheKernelsOwn) {
  struct Pair {
    uint32_t ours;
    unsigned long kernels;
    const char* name;
  };
  // A request number includes the size of its argument, so the time requests have one number for a
  // 16-byte timeval and another for a shorter one. Only the pair that fits this build's timeval
  // can be compared with the header.
  const Pair pairs[] = {{pp::kSetMode, PPSETMODE, "PPSETMODE"},
                        {pp::kReadStatus, PPRSTATUS, "PPRSTATUS"},
                        {pp::kReadControl, PPRCONTROL, "PPRCONTROL"},
                        {pp::kWriteControl, PPWCONTROL, "PPWCONTROL"},
                        {pp::kReadData, PPRDATA, "PPRDATA"},
                        {pp::kWriteData, PPWDATA, "PPWDATA"},
                        {pp::kClaim, PPCLAIM, "PPCLAIM"},
                        {pp::kRelease, PPRELEASE, "PPRELEASE"},
                        {pp::kYield, PPYIELD, "PPYIELD"},
                        {pp::kFrobControl, PPFCONTROL, "PPFCONTROL"},
                        {pp::kExclusive, PPEXCL, "PPEXCL"},
                        {pp::kDataDir, PPDATADIR, "PPDATADIR"},
                        {pp::kNegotiate, PPNEGOT, "PPNEGOT"},
                        {pp::kControlOnIrq, PPWCTLONIRQ, "PPWCTLONIRQ"},
                        {pp::kClearIrq, PPCLRIRQ, "PPCLRIRQ"},
                        {pp::kSetPhase, PPSETPHASE, "PPSETPHASE"},
                        {sizeof(struct timeval) == 16 ? pp::kGetTime64 : pp::kGetTime32, PPGETTIME, "PPGETTIME"},
                        {sizeof(struct timeval) == 16 ? pp::kSetTime64 : pp::kSetTime32, PPSETTIME, "PPSETTIME"},
                        {pp::kGetModes, PPGETMODES, "PPGETMODES"},
                        {pp::kGetMode, PPGETMODE, "PPGETMODE"},
                        {pp::kGetPhase, PPGETPHASE, "PPGETPHASE"},
                        {pp::kGetFlags, PPGETFLAGS, "PPGETFLAGS"},
                        {pp::kSetFlags, PPSETFLAGS, "PPSETFLAGS"}};
  for (const Pair& p : pairs) EXPECT_EQ(p.ours, p.kernels) << p.name;
  // The braces turn the header's signed constants into unsigned ones, so both sides compare with
  // the same signedness.
  EXPECT_EQ(pp::kModePcSpp, unsigned{PARPORT_MODE_PCSPP});
  EXPECT_EQ(pp::kModeTristate, unsigned{PARPORT_MODE_TRISTATE});
  EXPECT_EQ(pp::kIeeeCompat, IEEE1284_MODE_COMPAT);
  EXPECT_EQ(pp::kIeeeByte, IEEE1284_MODE_BYTE);
  EXPECT_EQ(pp::kIeeeDeviceId, IEEE1284_DEVICEID);
  EXPECT_EQ(pp::kIeeeAddress, IEEE1284_ADDR);
  EXPECT_EQ(pp::kFlagMask, PP_FLAGMASK);
}

// One request on a claimed file: what goes in, the accesses it makes, what
// comes back, and its result.
struct Request {
  uint32_t request;
  // The argument's bytes as the program passes them. For the frob request the mask comes first and
  // the value second.
  std::vector<uint8_t> in;
  // Empty when the box must answer from its own state without touching the port.
  std::vector<std::string> accesses;
  std::vector<uint8_t> out;  // the argument's bytes afterwards
  int result = 0;
};

struct RequestCase {
  const char* name;
  std::vector<Request> requests;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class PpdevBoxRequests : public ::testing::TestWithParam<RequestCase> {};

// The requests of a case run in order on one open file, so each builds on the state left by those
// before it.
TEST_P(PpdevBoxRequests, MakeTheAccessesOfARealPort) {
  RecordingPort port;
  PpdevBox box(port, kBase);
  EXPECT_EQ(port.log, std::vector<std::string>{"out 27A 0C"}) << "the box first sees the port as the BIOS leaves it";
  const int f = box.Open();
  // The table's requests need a claimed port. Any access the claim makes is cleared from the log
  // before the first of them.
  ASSERT_EQ(box.Ioctl(f, pp::kClaim, {}), 0);
  for (const Request& r : GetParam().requests) {
    port.log.clear();
    // A copy, because the box writes its answer into the argument and the table's row must stay as
    // it is.
    std::vector<uint8_t> arg = r.in;
    EXPECT_EQ(box.Ioctl(f, r.request, arg), r.result) << std::hex << r.request;
    EXPECT_EQ(port.log, r.accesses) << std::hex << r.request;
    EXPECT_EQ(arg, r.out) << std::hex << r.request;
  }
}

const int kOne = 1;
// Spreads an int over four bytes, lowest first, as a little-endian machine keeps it: Int(1) is 1,
// 0, 0, 0.
std::vector<uint8_t> Int(int v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Control writes keep the low four bits and the direction: 0xC4 goes out as 04, and in reverse as
// 24. Reading control hides the direction bit. Data read forward is the last byte written, with no
// access, while in reverse it comes from the register. In the frob case, mask 0x23 clears bits 0
// and 1 of 0x05, which leaves 0x04, and value 0x02 makes it 0x06; bit 5 of the mask does not turn
// the data around. A zero time is refused, and the 5 seconds set before stay.
INSTANTIATE_TEST_SUITE_P(
    Requests, PpdevBoxRequests,
    ::testing::Values(
        RequestCase{"data_written_and_read_back_forward",
                    {{pp::kWriteData, {0x5A}, {"out 278 5A"}, {0x5A}}, {pp::kReadData, {0}, {}, {0x5A}}}},
        RequestCase{"control_takes_the_four_line_bits_as_they_are",
                    {{pp::kWriteControl, {0xC4}, {"out 27A 04"}, {0xC4}},
                     {pp::kReadControl, {0}, {}, {0x04}},
                     {pp::kWriteControl, {0x0B}, {"out 27A 0B"}, {0x0B}},
                     {pp::kReadControl, {0}, {}, {0x0B}}}},
        RequestCase{"reverse_shows_the_direction_bit_and_reads_what_the_box_drives",
                    {{pp::kWriteData, {0x11}, {"out 278 11"}, {0x11}},
                     {pp::kWriteControl, {0x04}, {"out 27A 04"}, {0x04}},
                     {pp::kDataDir, Int(kOne), {"out 27A 24"}, Int(kOne)},
                     {pp::kReadData, {0}, {"in 278"}, {0xA5}},
                     {pp::kWriteControl, {0x00}, {"out 27A 20"}, {0x00}},
                     {pp::kReadControl, {0}, {}, {0x00}},
                     {pp::kDataDir, Int(0), {"out 27A 00"}, Int(0)},
                     {pp::kReadData, {0}, {}, {0x11}},
                     {pp::kWriteControl, {0xE4}, {"out 27A 24"}, {0xE4}},  // bit 5 reverses, as parport_pc does
                     {pp::kReadData, {0}, {"in 278"}, {0xA5}}}},
        RequestCase{"status_is_the_registers", {{pp::kReadStatus, {0}, {"in 279"}, {0x87}}}},
        RequestCase{"frob_changes_the_masked_lines_only",
                    {{pp::kWriteControl, {0x05}, {"out 27A 05"}, {0x05}},
                     {pp::kFrobControl, {0x23, 0x02}, {"out 27A 06"}, {0x23, 0x02}},
                     {pp::kReadControl, {0}, {}, {0x06}}}},
        RequestCase{"negotiation_compat_only",
                    {{pp::kNegotiate, Int(IEEE1284_MODE_COMPAT), {}, Int(IEEE1284_MODE_COMPAT)},
                     {pp::kNegotiate, Int(IEEE1284_MODE_EPP), {}, Int(IEEE1284_MODE_EPP), -EIO}}},
        RequestCase{"modes_and_mode",
                    {{pp::kGetModes, Int(0), {}, Int(PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE)},
                     {pp::kSetMode, Int(IEEE1284_MODE_EPP), {}, Int(IEEE1284_MODE_EPP)},
                     {pp::kGetMode, Int(0), {}, Int(IEEE1284_MODE_EPP)},
                     {pp::kGetPhase, Int(0), {}, Int(pp::kPhaseForwardIdle)},
                     {pp::kSetMode, Int(IEEE1284_MODE_NIBBLE), {}, Int(IEEE1284_MODE_NIBBLE)},
                     {pp::kGetPhase, Int(0), {}, Int(pp::kPhaseReverseIdle)}}},
        RequestCase{"unknown_requests_are_not_a_ttys",
                    {{ioc::Number(ioc::kRead, 0x77, 1), {0}, {}, {0}, -ENOTTY},
                     {0x5401, {}, {}, {}, -ENOTTY},  // TCGETS without its argument
                     {pp::kWriteData & ~0xFF00u, {0x12}, {}, {0x12}, -ENOTTY}}},
        RequestCase{"times_kept_and_checked",
                    {{pp::kSetTime64, std::vector<uint8_t>(16, 0), {}, std::vector<uint8_t>(16, 0), -EINVAL},
                     {pp::kGetTime32, std::vector<uint8_t>(8, 0), {}, {5, 0, 0, 0, 0, 0, 0, 0}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Steps on two open files, A and B, and what each returns.
struct ClaimStep {
  char file;  // 'A' or 'B'
  uint32_t request;
  // Not compared for a kCloseA step, which returns nothing.
  int result;
};

struct ClaimCase {
  const char* name;
  std::vector<ClaimStep> steps;
};

void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

class PpdevBoxClaims : public ::testing::TestWithParam<ClaimCase> {};

// Zero cannot be mistaken for a ppdev request, since those carry a type letter in their number.
constexpr uint32_t kCloseA = 0;  // closes A and opens it again

TEST_P(PpdevBoxClaims, FollowPpdevsRules) {
  RecordingPort port;
  PpdevBox box(port, kBase);
  // Not constant, because closing and opening A again may give another handle.
  int a = box.Open();
  // Both files are open before the first step. An exclusive claim by A still succeeds, so an open
  // file does not count against it until it has claimed.
  const int b = box.Open();
  for (const ClaimStep& s : GetParam().steps) {
    // The close applies to A whatever letter the step carries.
    if (s.request == kCloseA) {
      box.Release(a);
      a = box.Open();
      continue;
    }
    uint8_t byte = 0;
    // Of the requests in these cases only the data write carries a byte; the others get an empty
    // argument.
    const bool takesByte = s.request == pp::kWriteData;
    EXPECT_EQ(
        box.Ioctl(s.file == 'A' ? a : b, s.request, takesByte ? std::span<uint8_t>(&byte, 1) : std::span<uint8_t>()),
        s.result)
        << s.file << " " << std::hex << s.request;
  }
}

// Two refusals are kept apart: -EBUSY means that another file holds the port now and a later claim
// can succeed, and -ENXIO means that the file cannot be registered beside the other one.
// Registration comes with the first claim and outlasts a release, so B's exclusive claim fails
// even after A has released; only closing A ends it. Asking for exclusive use succeeds by itself,
// and the conflict shows at the claim. Once a file has claimed, it is too late to ask.
INSTANTIATE_TEST_SUITE_P(
    Claims, PpdevBoxClaims,
    ::testing::Values(
        ClaimCase{"no_access_before_the_claim", {{'A', pp::kWriteData, -EINVAL}, {'A', pp::kRelease, -EINVAL}}},
        ClaimCase{"exclusive_claim_refuses_a_second_exclusive_one",
                  {{'A', pp::kExclusive, 0},
                   {'A', pp::kClaim, 0},
                   {'B', pp::kExclusive, 0},
                   {'B', pp::kClaim, -ENXIO},
                   {'B', pp::kWriteData, -EINVAL}}},
        ClaimCase{"exclusive_claim_refuses_a_shared_one",
                  {{'A', pp::kExclusive, 0}, {'A', pp::kClaim, 0}, {'B', pp::kClaim, -ENXIO}}},
        ClaimCase{"exclusive_claim_refused_while_another_is_registered",
                  {{'A', pp::kClaim, 0}, {'A', pp::kRelease, 0}, {'B', pp::kExclusive, 0}, {'B', pp::kClaim, -ENXIO}}},
        ClaimCase{"shared_claims_take_turns",
                  {{'A', pp::kClaim, 0}, {'B', pp::kClaim, -EBUSY}, {'A', pp::kRelease, 0}, {'B', pp::kClaim, 0}}},
        ClaimCase{"a_second_claim_of_one_file", {{'A', pp::kClaim, 0}, {'A', pp::kClaim, -EINVAL}}},
        ClaimCase{"exclusive_too_late", {{'A', pp::kClaim, 0}, {'A', pp::kExclusive, -EINVAL}}},
        ClaimCase{"the_close_gives_up_claim_and_registration",
                  {{'A', pp::kExclusive, 0},
                   {'A', pp::kClaim, 0},
                   {'A', kCloseA, 0},
                   {'B', pp::kExclusive, 0},
                   {'B', pp::kClaim, 0},
                   {'B', pp::kWriteData, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PpdevBoxFiles, AClaimRestoresThePortAsItsFileLeftIt) {
  RecordingPort port;
  PpdevBox box(port, kBase);
  int a = box.Open();
  ASSERT_EQ(box.Ioctl(a, pp::kClaim, {}), 0);
  uint8_t lines = 0x01;
  int reverse = 1;
  box.Ioctl(a, pp::kWriteControl, {&lines, 1});
  // The direction is passed as a whole int, so the variable is viewed as its bytes.
  box.Ioctl(a, pp::kDataDir, {reinterpret_cast<uint8_t*>(&reverse), sizeof reverse});
  ASSERT_EQ(box.Ioctl(a, pp::kRelease, {}), 0);
  box.Release(a);
  // Cleared after the release and the close, so that only what the next claim does is compared.
  port.log.clear();
  // The next program's claim sets the port up as the driver does for a new
  // device: lines 0x0C, data forward.
  const int b = box.Open();
  ASSERT_EQ(box.Ioctl(b, pp::kClaim, {}), 0);
  EXPECT_EQ(port.log, std::vector<std::string>{"out 27A 0C"});
  // A value of b's own, different from the 0x0C that a new file starts with. It is released but
  // stays open, so its state is kept.
  lines = 0x05;
  box.Ioctl(b, pp::kWriteControl, {&lines, 1});
  ASSERT_EQ(box.Ioctl(b, pp::kRelease, {}), 0);
  // Another new file takes the port in between and sets it to its own start state. The 05 seen
  // afterwards must therefore come from what the box kept for b.
  a = box.Open();
  ASSERT_EQ(box.Ioctl(a, pp::kClaim, {}), 0);
  ASSERT_EQ(box.Ioctl(a, pp::kRelease, {}), 0);
  port.log.clear();
  ASSERT_EQ(box.Ioctl(b, pp::kClaim, {}), 0);
  EXPECT_EQ(port.log, std::vector<std::string>{"out 27A 05"}) << "b's own state again";
}

TEST(PpdevBoxFiles, ReadAndWriteTimeOutAndAClosedHandleIsBad) {
  RecordingPort port;
  PpdevBox box(port, kBase);
  const int f = box.Open();
  uint8_t buf[4] = {};
  // Without a claim the error is -EINVAL, and the same call after the claim gives -EIO, so the
  // claim is checked first.
  EXPECT_EQ(box.Read(f, buf), -EINVAL) << "claim the port first";
  ASSERT_EQ(box.Ioctl(f, pp::kClaim, {}), 0);
  EXPECT_EQ(box.Read(f, buf), -EIO) << "the box answers no IEEE 1284 transfer";
  EXPECT_EQ(box.Write(f, buf), -EIO);
  box.Release(f);
  // No file was opened since the release, so the old handle cannot have been given out again.
  EXPECT_EQ(box.Ioctl(f, pp::kClaim, {}), -EBADF);
}

}  // namespace
}  // namespace qz::box
