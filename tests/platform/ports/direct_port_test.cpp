// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/direct_port.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/signals.h"
#include "platform/ports/crash_replay.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/port_gate.h"
#include "platform/ports/trace_file.h"
#include "tests/support/param_names.h"
#include "tests/support/tmux.h"

namespace qz {
namespace {

// Port calls and lock calls go into separate lists, so a test can check the order within each and
// clear one without losing the other.
class FakeDirectSys : public DirectSys {
 public:
  // The key is the first port of the Grant call. 0x378 refuses the three registers there and 0x80
  // the pause port, while 0x379 would match no call the tests expect.
  std::map<uint16_t, int> refuse;                   // start of a range -> errno
  std::map<uint16_t, std::string> lockedElsewhere;  // port -> the lock's refusal
  std::vector<std::string> log;
  std::vector<std::string> locks;  // "lock 378", "unlock 378"
  std::vector<UsbPrinter> usb;
  uint8_t inValue = 0x47;

  int Lock(uint16_t io, std::string* error) override {
    locks.push_back("lock " + Hex(io));
    if (auto it = lockedElsewhere.find(io); it != lockedElsewhere.end()) {
      *error = it->second;
      return -1;
    }
    // The descriptor is made from the address, so it is never negative like a refusal, and two
    // addresses never share one.
    lockFds_[100 + io] = io;
    return 100 + io;
  }
  // at() throws for a descriptor that Lock never gave out, so a stray unlock does not pass
  // unnoticed.
  void Unlock(int fd) override { locks.push_back("unlock " + Hex(lockFds_.at(fd))); }
  std::vector<UsbPrinter> UsbPrinters() override { return usb; }

  int Grant(uint16_t from, uint16_t count) override {
    log.push_back("grant " + Hex(from) + " " + std::to_string(count));
    auto it = refuse.find(from);
    // Success is 0 and a refusal is the negated errno: refuse[0x3BC] = EPERM makes Grant return
    // -EPERM.
    return it == refuse.end() ? 0 : -it->second;
  }
  void OutByte(uint16_t port, uint8_t value) override {
    char v[4];
    std::snprintf(v, sizeof v, "%02X", value);
    log.push_back("out " + Hex(port) + " " + v);
  }
  uint8_t InByte(uint16_t port) override {
    log.push_back("in " + Hex(port));
    return inValue;
  }

 private:
  static std::string Hex(unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%X", value);
    return buf;
  }
  std::map<int, uint16_t> lockFds_;
};

using Log = std::vector<std::string>;

// Start-up asks for the pause port 0x80, the three registers from 0x378, and the ECR's place at
// base + 0x402, which is 0x77A. IoPause then shows up as a write of 0 to port 0x80.
TEST(DirectPort, GrantsThePortsAndThePausePortThenUsesThem) {
  FakeDirectSys sys;
  DirectPort port(sys);
  ASSERT_EQ(port.Check(0x378), "");
  port.Out(0x37A, 0x04);
  port.IoPause();
  EXPECT_EQ(port.In(0x379), 0x47);
  // The ECR's place is looked at once: 0x47 there is no ECR.
  EXPECT_EQ(sys.log, (Log{"grant 80 1", "grant 378 3", "grant 77A 1", "in 77A", "out 37A 04", "out 80 00", "in 379"}));
  EXPECT_EQ(sys.locks, (Log{"lock 378"}));
}

TEST(DirectPort, AnotherAddressIsGrantedWhenFirstUsed) {
  FakeDirectSys sys;
  DirectPort port(sys);
  ASSERT_EQ(port.Check(0x378), "");
  sys.log.clear();
  port.Out(0x278, 0x11);
  port.Out(0x27A, 0x00);
  // 0x27A lies in the block that starts at 0x278, so the second write brings no new grant. The
  // pause port was granted at start-up and is not asked for again.
  EXPECT_EQ(sys.log, (Log{"grant 278 3", "grant 67A 1", "in 67A", "out 278 11", "out 27A 00"}));
  EXPECT_EQ(sys.locks, (Log{"lock 378", "lock 278"}));
}

// 0x3BE is 0x3BC + 2, so the grant is asked for at 0x3BC. The refusal is remembered: the read of
// 0x3BD gives 0xFF without asking again, and 0x500 leads to no grant at all.
TEST(DirectPort, AnAddressRefusedAfterStartUpIsAnEmptyBus) {
  FakeDirectSys sys;
  sys.refuse[0x3BC] = EPERM;
  DirectPort port(sys);
  ASSERT_EQ(port.Check(0x278), "");
  sys.log.clear();
  port.Out(0x3BE, 0x04);
  EXPECT_EQ(port.In(0x3BD), 0xFF);
  EXPECT_EQ(port.In(0x500), 0xFF) << "not a printer-port address";
  EXPECT_EQ(sys.log, (Log{"grant 3BC 3"})) << "asked once, then nothing reaches the ports";
  EXPECT_EQ(sys.locks, (Log{"lock 278"})) << "no lock taken for a port refused";
}

// inLine is a piece looked for in the error line. Two rows with the same port and errno check two
// pieces of one line: the remedy and the port.
struct RefusalCase {
  uint16_t refused;
  int err;
  const char* inLine;
};

// The errno values the cases use, by name.
std::string ErrnoName(int err) {
  switch (err) {
    case EPERM:
      return "EPERM";
    case ENOSYS:
      return "ENOSYS";
  }
  return "errno" + std::to_string(err);
}

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << "port " << test::Hex(c.refused) << " refused with " << ErrnoName(c.err) << ", the line names \"" << c.inLine
      << "\"";
}

class DirectRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DirectRefusalTest, RefusalAtStartUpIsOneLineWithReasonAndRemedy) {
  const RefusalCase& c = GetParam();
  FakeDirectSys sys;
  sys.refuse[c.refused] = c.err;
  const OpenedPort opened = OpenDirectPort(0x378, &sys);
  EXPECT_EQ(opened.port, nullptr);
  EXPECT_NE(opened.error.find(c.inLine), std::string::npos) << opened.error;
  EXPECT_EQ(opened.error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Refusals, DirectRefusalTest,
                         ::testing::Values(RefusalCase{0x378, EPERM, "CAP_SYS_RAWIO"},
                                           RefusalCase{0x378, EPERM, "port 0x378"},
                                           RefusalCase{0x80, EPERM, "port 0x80"},
                                           RefusalCase{0x378, ENOSYS, "no ioperm"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           const RefusalCase& c = info.param;
                           return test::ParamName(test::Hex(c.refused) + " " + ErrnoName(c.err) + " " + c.inLine);
                         });

TEST(DirectPort, NotBuiltInIsAnError) {
  // A null DirectSys stands for a build without direct access, and it has to end in an error line
  // and not in a crash.
  const OpenedPort opened = OpenDirectPort(0x378, nullptr);
  EXPECT_EQ(opened.port, nullptr);
  EXPECT_NE(opened.error.find("not built into this program on this architecture"), std::string::npos);
}

TEST(DirectPort, IdleAllLeavesEveryAddressInUseIdle) {
  FakeDirectSys sys;
  sys.refuse[0x3BC] = EPERM;
  DirectPort port(sys);
  ASSERT_EQ(port.Check(0x378), "");
  port.Out(0x27A, 0x00);
  port.Out(0x3BE, 0x00);
  sys.log.clear();
  port.IdleAll();
  // Compared as a set because the order of the addresses is left open. 0x3BC was refused, so it
  // gets no idle write although the test wrote to it.
  EXPECT_EQ(std::set<std::string>(sys.log.begin(), sys.log.end()), (std::set<std::string>{"out 37A E4", "out 27A E4"}));
}

// A printer port as its hardware answers, for the ECP cases: the levels its
// data lines carry, its control register, and what sits at the ECR's place:
// nothing (an empty bus), the control register again (a card that decodes
// ten address bits only), or an ECR whose FIFO modes swallow the data
// register's writes.
class PortModel : public DirectSys {
 public:
  // Deaf reads like an ECR but ignores writes, so only writing a mode and reading it back can tell
  // it from Present.
  enum class Ecr { None, Alias, Present, Deaf };
  PortModel(uint16_t io, uint16_t ecrAt, Ecr kind, uint8_t ecr) : io_(io), ecrAt_(ecrAt), kind_(kind), ecr_(ecr) {}

  uint8_t lines = 0;  // what the box sees on the data lines
  int fifoBytes = 0;  // what went into the FIFO instead
  // What a child keeps in its memory is lost when it dies, so with a pipe set the writes go there
  // and not into the list.
  int pipeFd = -1;    // also says each write there, for a child that dies
  std::vector<std::string> writes;

  uint8_t EcrMode() const { return ecr_ & ecr::kModeMask; }
  uint8_t EcrValue() const { return ecr_; }
  uint8_t control() const { return control_; }

  int Grant(uint16_t, uint16_t) override { return 0; }
  void OutByte(uint16_t port, uint8_t value) override {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%X=%02X;", port, value);
    if (pipeFd >= 0) {
      const ssize_t w = write(pipeFd, text, static_cast<size_t>(n));
      (void)w;
    } else {
      // The list drops the ';' that separates the entries in the pipe.
      writes.emplace_back(text, static_cast<size_t>(n - 1));
    }
    if (port == io_) {
      // In a mode from 0x40 up the byte goes into the FIFO and the box never sees it. 0x75 is such
      // a mode; 0x34 is below the limit, so there the byte reaches the lines.
      if (kind_ == Ecr::Present && (ecr_ & ecr::kModeMask) >= 0x40) {
        ++fifoBytes;
      } else {
        lines = value;
      }
    } else if (port == io_ + 2) {
      control_ = value;
    } else if (port == ecrAt_) {
      if (kind_ == Ecr::Present) {
        // The two low bits are status and are not stored. Writing 0x75 keeps 0x74, and the read
        // gives 0x75 again as long as the FIFO is empty.
        ecr_ = static_cast<uint8_t>(value & 0xFC);
        if (EcrMode() < 0x40) fifoBytes = 0;  // the standard and PS/2 modes empty the FIFO
      } else if (kind_ == Ecr::Alias) {
        // A mode byte written here by mistake would land in the control register, where the test
        // can see it.
        control_ = value;
      }
    }
  }
  uint8_t InByte(uint16_t port) override {
    if (port == io_ + 2) return control_;
    if (port == io_ + 1) return 0x78;
    if (port != ecrAt_) return 0xFF;
    switch (kind_) {
      case Ecr::None:
        return 0xFF;
      case Ecr::Alias:
        return control_;
      case Ecr::Present:
        // The empty bit is worked out at each read from the bytes held, so after 0x34 is written
        // the port reads 0x35.
        return static_cast<uint8_t>(ecr_ | (fifoBytes == 0 ? ecr::kFifoEmpty : 0));
      case Ecr::Deaf:
        return ecr_;  // reads like an ECR, takes no write
    }
    return 0xFF;
  }
  // Locking succeeds for any address, so the tests that use this model see register accesses only.
  int Lock(uint16_t, std::string*) override { return 7; }
  void Unlock(int) override {}

 private:
  uint16_t io_;
  uint16_t ecrAt_;
  Ecr kind_;
  uint8_t ecr_;
  uint8_t control_ = 0x0C;
};

// Kept outside the tests because TraceLine gets only the text and its size, with nothing to say
// which test it belongs to. Each test that uses it has to clear it first.
std::vector<std::string> traced;
void TraceLine(const char* text, size_t size) { traced.emplace_back(text, size); }

// The name is used as it stands as the test's name, so it may hold letters, digits and underscores
// only.
struct EcrCase {
  const char* name;
  PortModel::Ecr kind;
  uint8_t ecrBefore;  // as the firmware left it
  bool found;         // the backend takes it for an ECR
  Log trace;          // the backend's own accesses at start-up
};

void PrintTo(const EcrCase& c, std::ostream* os) {
  *os << c.name << ": ECR byte " << test::Hex(c.ecrBefore) << (c.found ? " taken" : " not taken") << ", trace "
      << ::testing::PrintToString(c.trace);
}

class DirectEcrTest : public ::testing::TestWithParam<EcrCase> {
 protected:
  void SetUp() override { traced.clear(); }
};

// Follows one port through its life: Check finds and switches the ECR, the writes must reach the
// lines, IdleAll puts the mode back, and the destructor idles once more.
TEST_P(DirectEcrTest, AnEcpPortIsPutInPs2ModeBeforeTheFirstAccessAndBackAtTheEnd) {
  const EcrCase& c = GetParam();
  PortModel model(0x378, 0x77A, c.kind, c.ecrBefore);
  {
    DirectPort port(model, {}, TraceLine);
    ASSERT_EQ(port.Check(0x378), "");
    // Checked before the test's own first write, so these are the accesses of the start-up alone.
    EXPECT_EQ(traced, c.trace);
    port.Out(0x37A, 0x00);
    port.Out(0x378, 0x5A);
    EXPECT_EQ(model.lines, 0x5A) << "the box sees the data register's byte";
    EXPECT_EQ(model.fifoBytes, 0);
    if (c.kind == PortModel::Ecr::Present) {
      EXPECT_EQ(model.EcrValue(), ecr::kPs2Mode);
    }
    traced.clear();
    port.IdleAll();
    EXPECT_EQ(model.control(), 0xE4);
    // The control register is idled before the mode goes back. The byte written is the one first
    // read, such as 0x75, status bits included.
    if (c.found) {
      EXPECT_EQ(traced, (Log{"out 037A E4", "out 077A " + test::Hex(c.ecrBefore)}))
          << "idled and what it read put back, traced";
    } else {
      EXPECT_EQ(traced, Log{"out 037A E4"}) << "the idle write is traced too";
    }
    // Cleared again so that the check after the block sees only what the destructor does.
    traced.clear();
  }
  EXPECT_EQ(traced, Log{"out 037A E4"}) << "idled again, the mode put back once only";
  // The model stores no status bits, so a port that began at 0x75 ends at 0x74.
  if (c.kind == PortModel::Ecr::Present) {
    EXPECT_EQ(model.EcrValue(), c.ecrBefore & 0xFC) << "the mode the port had";
  }
  if (c.kind == PortModel::Ecr::Alias) {
    EXPECT_EQ(model.control(), 0xE4) << "the control register left idle";
  }
}

// An ECR is looked for in steps, and each can end the search. 0xFF or 0x0C at its place ends it
// after one read. Otherwise the control register is read to rule out an alias, 0x34 is written,
// and 0x35 must come back. The deaf register still reads 0x15, so it is not taken and gets its
// 0x15 back. A port in standard mode is switched as well.
INSTANTIATE_TEST_SUITE_P(
    Ports, DirectEcrTest,
    ::testing::Values(
        EcrCase{"EcpFifoMode",
                PortModel::Ecr::Present,
                0x75,
                true,
                {"in 077A 75", "in 037A 0C", "out 077A 34", "in 077A 35"}},
        EcrCase{
            "EppMode", PortModel::Ecr::Present, 0x95, true, {"in 077A 95", "in 037A 0C", "out 077A 34", "in 077A 35"}},
        EcrCase{"StandardMode",
                PortModel::Ecr::Present,
                0x15,
                true,
                {"in 077A 15", "in 037A 0C", "out 077A 34", "in 077A 35"}},
        EcrCase{"NoEcr", PortModel::Ecr::None, 0, false, {"in 077A FF"}},
        // 0x0D at the ECR's place reads as an empty FIFO, but it is the control register.
        EcrCase{"ControlRegisterAgain", PortModel::Ecr::Alias, 0, false, {"in 077A 0C"}},
        EcrCase{"DeafRegister",
                PortModel::Ecr::Deaf,
                0x15,
                false,
                {"in 077A 15", "in 037A 0C", "out 077A 34", "in 077A 15", "out 077A 15"}}),
    [](const ::testing::TestParamInfo<EcrCase>& info) { return std::string(info.param.name); });

TEST(DirectEcr, AnAliasWhoseBitsLookLikeAnEmptyFifoIsStillNoEcr) {
  traced.clear();
  PortModel model(0x378, 0x77A, PortModel::Ecr::Alias, 0);
  // Puts 0x0D into the control register before the backend exists; the list is then cleared so
  // that this write does not count as the backend's.
  model.OutByte(0x37A, 0x0D);
  model.writes.clear();
  DirectPort port(model, {}, TraceLine);
  ASSERT_EQ(port.Check(0x378), "");
  // 0x0D has the empty bit set, so the first read does not settle it. The control register then
  // reads the same 0x0D, and the search stops before its trial write.
  EXPECT_EQ(traced, (Log{"in 077A 0D", "in 037A 0D"}));
  EXPECT_TRUE(model.writes.empty()) << "nothing written at the ECR's place";
}

// Without the switch, an ECP port's FIFO would take every data byte.
TEST(DirectEcr, TheModelSwallowsDataInEcpMode) {
  PortModel model(0x378, 0x77A, PortModel::Ecr::Present, 0x75);
  // Gives the FIFO checks in the ECR cases their meaning: a model that never swallowed a byte
  // would pass them without any switch.
  model.OutByte(0x378, 0x5A);
  EXPECT_EQ(model.lines, 0);
  EXPECT_EQ(model.fifoBytes, 1);
}

// The second number is the start of the range that holds the ECR, which sits at its offset 2:
// 0xD000 gives 0xD002. Both 0x278 and 0x37A end up at the card, as 0xD010 and 0xD012.
TEST(DirectEcr, AnAddressOfItsOwnLooksForTheEcrOnlyInTheSecondRangeGiven) {
  traced.clear();
  PortModel card(0xD010, 0xD002, PortModel::Ecr::Present, 0x75);
  {
    DirectPort port(card, DirectTarget{0xD010, 0xD000}, TraceLine);
    ASSERT_EQ(port.Check(0x278), "");
    port.Out(0x278, 0x33);
    port.Out(0x37A, 0x04);
    EXPECT_EQ(card.lines, 0x33) << "every address reaches the card";
    EXPECT_EQ(card.control(), 0x04);
    EXPECT_EQ(card.EcrValue(), ecr::kPs2Mode);
  }
  // The end of the block destroyed the port, which wrote 0x75 back; the model keeps 0x74 of it.
  EXPECT_EQ(card.EcrValue(), 0x74);
  EXPECT_EQ(traced.front(), "in D002 75");

  // This model does have an ECR at 0xD010 + 0x402 = 0xD412, so looking there would find one and
  // leave lines in the trace.
  PortModel bare(0xD010, 0xD412, PortModel::Ecr::Present, 0x75);
  DirectPort port(bare, DirectTarget{0xD010, std::nullopt}, TraceLine);
  traced.clear();
  ASSERT_EQ(port.Check(0x378), "");
  EXPECT_TRUE(traced.empty()) << "base + 0x402 of a card may be another device's";
}

// The lines the port trace gets, in order: the backend's own set-up before
// the access that needed it.
TEST(DirectEcr, TheSetUpOfAnotherAddressComesBeforeItsFirstAccessInTheTrace) {
  test::TempDir dir;
  const std::string path = dir.path() + "/t";
  PortModel model(0x278, 0x67A, PortModel::Ecr::Present, 0x75);
  {
    std::string error;
    // Declared before the port and so destroyed after it: the destructor's idle write and mode
    // write still find the trace open.
    std::unique_ptr<TraceFile> trace = TraceFile::Open(path, "trace file", &error);
    ASSERT_NE(trace, nullptr) << error;
    DirectPort port(model, {}, TraceFile::AppendFromSignal);
    // Two writers share the file. The backend adds its own accesses through AppendFromSignal, and
    // the gate adds those of its caller.
    PortGate gate(port, trace.get());
    gate.Out(0x27A, 0x00);
    gate.In(0x279);
  }
  // The set-up takes the first four lines although the gate's write set it off, so the gate's line
  // follows the access it reports. The 78 is the model's fixed status byte, and the last two lines
  // come from the port's destructor.
  EXPECT_EQ(dir.Read("t"),
            "in 067A 75\nin 027A 0C\nout 067A 34\nin 067A 35\nout 027A 00\nin 0279 78\nout 027A E4\nout 067A 75\n");
}

// A real crash in a child: the box's reset replayed, then the port idled and
// its mode put back, each write told through a pipe; with the trace opened
// before the backend, as the program does, the trace ends with the restore.
TEST(DirectEcr, ACrashPutsTheModeBackAfterTheResetAndTracesIt) {
  test::TempDir dir;
  const std::string tracePath = dir.path() + "/t";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    rlimit noCore{};
    setrlimit(RLIMIT_CORE, &noCore);
    std::string error;
    // The trace, model and port are static because the crash path still uses them after raise.
    static std::unique_ptr<TraceFile> trace = TraceFile::Open(tracePath, "trace file", &error);
    // Each early way out has its own exit code, which the check on the status below prints: 2 for
    // the trace, 3 for the port, 4 for a signal that did not kill.
    if (trace == nullptr) _exit(2);
    static PortModel model(0x378, 0x77A, PortModel::Ecr::Present, 0x75);
    static DirectPort port(model, {}, TraceFile::AppendFromSignal);
    if (!port.Check(0x378).empty()) _exit(3);
    // Set only after Check, so the mode switch at start-up is not told through the pipe and the
    // text begins with the reset.
    model.pipeFd = fds[1];
    InstallSignalHandlers();
    static const PortWrite reset[] = {{0x37A, 0x00, false}, {0x37A, 0xE4, false}};
    SetCrashReplayPort(&port, TraceFile::AppendFromSignal);
    SetCrashReplayWrites(reset, 2);
    ArmCrashReplay(true);
    raise(SIGSEGV);
    _exit(4);
  }
  // The parent has to close its own copy of the writing end, or the read loop would never see the
  // end of the pipe.
  close(fds[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // The first two writes are the replayed reset. The port's own way out adds the second E4 and
  // then the mode byte it first read.
  EXPECT_EQ(said, "37A=00;37A=E4;37A=E4;77A=75;");
  EXPECT_EQ(dir.Read("t"),
            "in 077A 75\nin 037A 0C\nout 077A 34\nin 077A 35\nout 037A 00\nout 037A E4\nout 037A E4\nout 077A "
            "75\n")
      << "every write the box saw, the idle write of the way out too";
}

// Only the offset within the printer port is kept: 0x378 becomes 0xD010, 0x27A becomes 0xD012 and
// 0x3BD becomes 0xD011. The address given to Check makes no difference to where the accesses go.
TEST(DirectPort, AnAddressOfItsOwnServesEveryAddress) {
  FakeDirectSys sys;
  DirectPort port(sys, DirectTarget{0xD010, std::nullopt});
  ASSERT_EQ(port.Check(0x3BC), "");
  sys.log.clear();
  port.Out(0x378, 0x01);
  port.Out(0x27A, 0x02);
  EXPECT_EQ(port.In(0x3BD), 0x47);
  EXPECT_EQ(sys.log, (Log{"out D010 01", "out D012 02", "in D011"}));
  EXPECT_EQ(sys.locks, (Log{"lock D010"})) << "one port, one lock";
}

TEST(DirectPort, APortLockedByAnotherQzcheckIsRefusedBeforeAnyAccess) {
  FakeDirectSys sys;
  sys.lockedElsewhere[0x378] = "direct: the port at 0x378: in use by another qzcheck (pid 4242, lock file x)";
  const OpenedPort opened = OpenDirectPort(0x378, &sys);
  EXPECT_EQ(opened.port, nullptr);
  EXPECT_EQ(opened.error, sys.lockedElsewhere[0x378]);
  // The lock is tried between the grant of the registers and the look for the ECR. A refusal there
  // ends the start-up before 0x77A is even granted, and the lock's own line becomes the error
  // unchanged.
  EXPECT_EQ(sys.log, (Log{"grant 80 1", "grant 378 3"})) << "nothing read or written";
}

// The grant for 0x278 succeeds and the lock fails, so the write is dropped and the read gives
// 0xFF. The reason is kept for that address alone, and 0x378 goes on with nothing to explain.
TEST(DirectPort, AnAddressLockedElsewhereAfterStartUpIsAnEmptyBusThatSaysWhy) {
  FakeDirectSys sys;
  sys.lockedElsewhere[0x278] = "direct: the port at 0x278: in use by another qzcheck (pid 7, lock file y)";
  DirectPort port(sys);
  ASSERT_EQ(port.Check(0x378), "");
  EXPECT_EQ(port.WhyNoAnswer(0x378), "");
  EXPECT_EQ(port.WhyNoPort(0x378), "");
  sys.log.clear();
  port.Out(0x27A, 0x00);
  EXPECT_EQ(port.In(0x279), 0xFF);
  EXPECT_EQ(sys.log, (Log{"grant 278 3"}));
  EXPECT_EQ(port.WhyNoAnswer(0x278), sys.lockedElsewhere[0x278]);
  EXPECT_EQ(port.WhyNoPort(0x278), sys.lockedElsewhere[0x278]) << "a port that cannot be had, not a silent box";
}

// No Check comes first: the name is worked out from the address and the target, without touching a
// port.
TEST(DirectPort, NamesTheDeviceItReachesForEachAddress) {
  FakeDirectSys sys;
  DirectPort byAddress(sys);
  EXPECT_EQ(byAddress.DeviceName(0x378), "direct:0x378");
  EXPECT_EQ(byAddress.DeviceName(0x3BC), "direct:0x3BC");
  DirectPort card(sys, DirectTarget{0xD010, std::nullopt});
  EXPECT_EQ(card.DeviceName(0x278), "direct:0xD010") << "the card serves every address";
}

TEST(DirectPort, GivesItsLocksBackWhenItEnds) {
  FakeDirectSys sys;
  {
    DirectPort port(sys);
    ASSERT_EQ(port.Check(0x378), "");
    port.Out(0x27A, 0x00);
  }
  // 0x278 was locked by its first use and not by Check, and the destructor gives back both, in the
  // order they were taken.
  EXPECT_EQ(sys.locks, (Log{"lock 378", "lock 278", "unlock 378", "unlock 278"}));
}

TEST(DirectPort, NamesTheUsbPrinterCablesWhenNothingAnswers) {
  FakeDirectSys sys;
  sys.usb = {UsbPrinter{0, "/dev/usb/lp0", ""}};
  sys.refuse[0x278] = EPERM;
  DirectPort port(sys);
  ASSERT_EQ(port.Check(0x378), "");
  const std::string why = port.WhyNoAnswer(0x378);
  // Searching backwards from position 0 can match only at the start, so the cable note has to open
  // the text when there is no other reason to give.
  EXPECT_EQ(why.rfind("/dev/usb/lp0 is a USB printer cable, which cannot drive the box", 0), 0u) << why;
  // The refusal of 0x278 is found out only on first use, so this write has to come before the
  // question. The ioperm reason then comes first and the cable note follows after "; ".
  port.Out(0x27A, 0x00);
  const std::string refused = port.WhyNoAnswer(0x278);
  EXPECT_NE(refused.find("ioperm for port 0x278"), std::string::npos) << refused;
  EXPECT_NE(refused.find("; /dev/usb/lp0 is a USB printer cable"), std::string::npos) << refused;
}

}  // namespace
}  // namespace qz
