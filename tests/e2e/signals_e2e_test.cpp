// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary against the simulated box, driven through tmux: Ctrl-C and
// Ctrl-Z typed in the terminal, stops and every other signal from outside,
// crashes, and the end while the DOS shell runs. Each leaves the box reset,
// the port idled and the terminal restored.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_common.h"
#include "tests/support/child.h"
#include "tests/support/register_ops.h"

namespace qz::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The register writes of a reset of the usual board (variant 1), in order.
const std::vector<std::string> kResetWrites = {
    "W E5 00", "W E6 00", "W E7 00", "W E0 FF", "W E1 FF", "W E2 FF", "W E3 FF", "W E4 FF",
    "W ED 00", "W EE 00", "W F0 00", "W F1 00", "W F2 00", "W F3 00", "W F4 00", "W E8 00",
    "W E9 00", "W EA 00", "W EB 00", "W EC 00", "W F5 00", "W EF 00", "W F7 00", "W F6 80",
    "W F7 10", "W 01 00", "W 02 00", "W 03 00", "W 04 00", "W 05 00", "W 06 FF", "W 07 00"};

// The whole reset as ResetProgrammer makes it: the writes of the main board,
// the variant read, the module's writes and the closing wait.
std::vector<std::string> OrderlyReset() {
  std::vector<std::string> ops(kResetWrites.begin(), kResetWrites.begin() + 25);
  ops.push_back("R 00 = 01");
  ops.insert(ops.end(), kResetWrites.begin() + 25, kResetWrites.end());
  ops.push_back("delay 50");
  return ops;
}

std::vector<std::string> TraceOps(const TempDir& dir) { return RegisterOps(ReadLines(dir.path() + "/t"), 0x278); }

// Where the last reset starts in the ops (ops.size() when there is none).
size_t LastResetStart(const std::vector<std::string>& ops) {
  const auto last = std::find(ops.rbegin(), ops.rend(), "W E5 00");
  return last == ops.rend() ? ops.size() : static_cast<size_t>(ops.rend() - last - 1);
}

std::vector<std::string> From(const std::vector<std::string>& ops, size_t at) {
  return at >= ops.size() ? std::vector<std::string>() : std::vector<std::string>(ops.begin() + at, ops.end());
}

// The orderly end: a whole reset, then the port idled, and nothing else.
void ExpectOrderlyEnd(const std::vector<std::string>& ops) {
  std::vector<std::string> want = OrderlyReset();
  want.push_back("ctrl E4");
  EXPECT_EQ(From(ops, LastResetStart(ops)), want);
}

class Session {
 public:
  explicit Session(const std::string& port, const std::string& command = QzcheckBinary())
      : s(command, {{"QZCHECK_PORT", port}, {"QZCHECK_TRACE", "t"}}, dir.path()) {}

  // Function, then T: the self-test's start prompt.
  void OpenSelfTest() { OpenTheSelfTest(s, "f", "t"); }
  void StartSelfTest() {
    OpenSelfTest();
    s.SendKeys({"Enter"});
  }
  void ExpectTerminalRestored() { EXPECT_TRUE(s.WaitForGone("Textool self-test")) << s.ScreenText(); }

  TempDir dir;
  TmuxSession s;
};

// ---------------------------------------------------------------------------
// Ctrl-C

TEST(CtrlCEndToEnd, AtTheStartPromptEndsTheProgramWithoutAStep) {
  QZ_REQUIRE_TMUX();
  Session t("sim");
  t.OpenSelfTest();
  t.s.SendKeys({"C-c"});
  ASSERT_EQ(t.s.WaitExit(), 128 + SIGINT);
  const auto ops = TraceOps(t.dir);
  // The probe's last identity read ends start-up; the end's reset follows it at once.
  const auto probe =
      std::find_if(ops.rbegin(), ops.rend(), [](const std::string& op) { return op.rfind("R F8", 0) == 0; });
  ASSERT_NE(probe, ops.rend());
  EXPECT_EQ(static_cast<size_t>(ops.rend() - probe), LastResetStart(ops)) << "no step ran";
  ExpectOrderlyEnd(ops);
  t.ExpectTerminalRestored();
}

TEST(CtrlCEndToEnd, BehindTheSizeNoticeEndsTheProgram) {
  QZ_REQUIRE_TMUX();
  Session t("sim");
  ASSERT_TRUE(t.s.WaitFor("Programmer hardware diagnostic test"));
  t.s.Resize(60, 20);
  ASSERT_TRUE(t.s.WaitFor("needs a terminal")) << t.s.ScreenText();
  t.s.SendKeys({"C-c"});
  ASSERT_EQ(t.s.WaitExit(), 128 + SIGINT);
  ExpectOrderlyEnd(TraceOps(t.dir));
  EXPECT_TRUE(t.s.WaitForGone("needs a terminal")) << t.s.ScreenText();
}

TEST(CtrlCEndToEnd, DuringAStepEndsTheProgramAtOnce) {
  QZ_REQUIRE_TMUX();
  Session t("sim");
  t.StartSelfTest();
  ASSERT_TRUE(t.s.WaitFor("Step 5: VHH pins test", seconds(20))) << t.s.ScreenText();
  t.s.SendKeys({"C-c"});
  ASSERT_EQ(t.s.WaitExit(seconds(2)), 128 + SIGINT) << "not at the end of the run";
  ExpectOrderlyEnd(TraceOps(t.dir));
  t.ExpectTerminalRestored();
}

int SignalNumber(const std::string& name) {
  if (name == "RTMIN") return SIGRTMIN;
  if (name == "RTMAX") return SIGRTMAX;
  static const std::map<std::string, int> kNumbers = {
      {"PIPE", SIGPIPE}, {"USR1", SIGUSR1}, {"ALRM", SIGALRM}, {"HUP", SIGHUP},   {"INT", SIGINT}, {"QUIT", SIGQUIT},
      {"TERM", SIGTERM}, {"XFSZ", SIGXFSZ}, {"SEGV", SIGSEGV}, {"ABRT", SIGABRT}, {"BUS", SIGBUS}};
  return kNumbers.at(name);
}

std::string NameOf(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

// ---------------------------------------------------------------------------
// Stops

// Ctrl-Z in a step stops the program once the step has reset the box, not at
// the end of the run; what is typed meanwhile goes to nobody.
TEST(StopEndToEnd, CtrlZInASingleRunStopsAtTheStepsEndAndDropsWhatIsTypedThen) {
  QZ_REQUIRE_TMUX();
  Session t("sim");
  t.StartSelfTest();
  ASSERT_TRUE(t.s.WaitFor("Step 3: GND pins test", seconds(20))) << t.s.ScreenText();
  const int pid = t.s.ProgramPid();
  ASSERT_GT(pid, 0);
  t.s.SendKeys({"C-z"});
  ASSERT_TRUE(WaitForState(pid, 'T', seconds(3))) << "stopped within a step, long before the run ends";
  t.s.SendKeys({"-l", "fg"});
  t.s.SendKeys({"Enter"});
  kill(pid, SIGCONT);
  ASSERT_TRUE(t.s.WaitFor(" Message Box ! ", seconds(30))) << t.s.ScreenText();
  EXPECT_NE(t.s.ScreenText().find(kLastStepOk), std::string::npos);
  // The box stays for its ten cycles, some 11 s, unless a key closes it.
  std::this_thread::sleep_for(seconds(3));
  EXPECT_NE(t.s.ScreenText().find(" Message Box ! "), std::string::npos) << "the Enter typed while stopped closed it";
}

TEST(StopEndToEnd, CtrlZInTheLoopDropsTheKeysTypedWhileStopped) {
  QZ_REQUIRE_TMUX();
  Session t("sim");
  ASSERT_TRUE(t.s.WaitFor("Programmer hardware diagnostic test"));
  t.s.SendKeys({"f"});
  ASSERT_TRUE(t.s.WaitFor(" L. Textool self-test loop "));
  t.s.SendKeys({"l"});
  ASSERT_TRUE(t.s.WaitFor("Step 2: 0.1u CAP pins test.", seconds(20))) << t.s.ScreenText();
  const int pid = t.s.ProgramPid();
  ASSERT_GT(pid, 0);
  t.s.SendKeys({"C-z"});
  ASSERT_TRUE(WaitForState(pid, 'T', seconds(3)));
  t.s.SendKeys({"x"});
  kill(pid, SIGCONT);
  ASSERT_TRUE(t.s.WaitFor("Counter: 1", seconds(40))) << "the loop went on\n" << t.s.ScreenText();
  t.s.SendKeys({"Space"});
  EXPECT_TRUE(t.s.WaitForGone(" Textool self-test ", seconds(20))) << t.s.ScreenText();
}

// SIGTSTP from outside in mid-step: the stop comes once the step has reset
// the box. A SIGTERM given while stopped then ends the program at the next
// step's first access: the reset before it is whole.
TEST(StopEndToEnd, SigtstpInAStepWaitsUntilTheBoxIsReset) {
  QZ_REQUIRE_TMUX();
  Session t("sim");
  t.StartSelfTest();
  ASSERT_TRUE(t.s.WaitFor("Step 5: VHH pins test", seconds(20))) << t.s.ScreenText();
  const int pid = t.s.ProgramPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGTSTP);
  ASSERT_TRUE(WaitForState(pid, 'T', seconds(3)));
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);
  ASSERT_EQ(t.s.WaitExit(), 128 + SIGTERM);
  const auto ops = TraceOps(t.dir);
  const size_t end = LastResetStart(ops);
  ASSERT_GE(end, OrderlyReset().size() + 1);
  // Before the end's reset: a step's closing reset and the 200 units before the next caption.
  std::vector<std::string> before(ops.begin() + static_cast<long>(end - OrderlyReset().size() - 1),
                                  ops.begin() + static_cast<long>(end));
  std::vector<std::string> want = OrderlyReset();
  want.push_back("delay 200");
  EXPECT_EQ(before, want);
  ExpectOrderlyEnd(ops);
}

// A slow capacitor must fail however the run is stopped: today's stop in the
// wait after its release let it recover in real time and pass.
TEST(StopEndToEnd, ASlowCapacitorFailsThoughTheRunWasStopped) {
  QZ_REQUIRE_TMUX();
  Session t("sim:cap-slow=40");
  t.StartSelfTest();
  ASSERT_TRUE(t.s.WaitFor("Step 2: 0.1u CAP pins test.", seconds(20))) << t.s.ScreenText();
  const int pid = t.s.ProgramPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGTSTP);
  ASSERT_TRUE(WaitForState(pid, 'T', seconds(3)));
  std::this_thread::sleep_for(seconds(1));
  kill(pid, SIGCONT);
  ASSERT_TRUE(t.s.WaitFor("Step 2: 0.1u CAP pins test. BAD P40", seconds(10))) << t.s.ScreenText();
  EXPECT_EQ(t.s.ScreenText().find(" Message Box ! "), std::string::npos);
}

// SIGSTOP cannot be caught: the step it stopped reports that its timing was
// disturbed, and no verdict.
TEST(StopEndToEnd, SigstopInAStepVoidsItsResult) {
  QZ_REQUIRE_TMUX();
  Session t("sim");
  t.StartSelfTest();
  ASSERT_TRUE(t.s.WaitFor("Step 5: VHH pins test", seconds(20))) << t.s.ScreenText();
  const int pid = t.s.ProgramPid();
  ASSERT_GT(pid, 0);
  kill(pid, SIGSTOP);
  ASSERT_TRUE(WaitForState(pid, 'T', seconds(3)));
  std::this_thread::sleep_for(milliseconds(300));
  kill(pid, SIGCONT);
  ASSERT_TRUE(t.s.WaitFor(" Timing disturbed: run it again", seconds(10))) << t.s.ScreenText();
  const std::string screen = t.s.ScreenText();
  EXPECT_TRUE(screen.find("Step 5: VHH pins test...... VOID") != std::string::npos ||
              screen.find("Step 6: VHHenc pins test... VOID") != std::string::npos)
      << screen;
  EXPECT_EQ(screen.find(" Message Box ! "), std::string::npos);
  EXPECT_EQ(screen.find("BAD P"), std::string::npos);
  t.s.SendKeys({"Enter"});
  EXPECT_TRUE(t.s.WaitForGone(" Timing disturbed")) << "a key ends the wait, as after a failure";
}

// Without the screen the same: SIGTSTP in a step waits until the step has
// reset the box, and a SIGTERM given while stopped ends the run at the next
// step's first access.
TEST(StopEndToEnd, SigtstpWithoutTheScreenWaitsUntilTheBoxIsReset) {
  TempDir dir;
  ChildProcess run("QZCHECK_PORT=sim QZCHECK_TRACE=t " + QzcheckBinary() + " --self-test --quiet >out 2>err",
                   dir.path());
  ASSERT_TRUE(WaitUntil([&] { return dir.Read("out").find("Step 4:") != std::string::npos; })) << dir.Read("out");
  std::this_thread::sleep_for(milliseconds(350));  // past the wait before step 5, into the step
  kill(run.pid(), SIGTSTP);
  ASSERT_TRUE(WaitForState(run.pid(), 'T', seconds(3))) << "stopped at the latest when the step ends";
  kill(run.pid(), SIGTERM);
  kill(run.pid(), SIGCONT);
  ASSERT_EQ(run.Wait(), 128 + SIGTERM);
  const auto ops = TraceOps(dir);
  const size_t end = LastResetStart(ops);
  ASSERT_GE(end, OrderlyReset().size() + 1);
  std::vector<std::string> before(ops.begin() + static_cast<long>(end - OrderlyReset().size() - 1),
                                  ops.begin() + static_cast<long>(end));
  std::vector<std::string> want = OrderlyReset();
  want.push_back("delay 200");
  EXPECT_EQ(before, want) << "the stop came between two steps, with the box reset";
  ExpectOrderlyEnd(ops);
  EXPECT_EQ(ReadLines(dir.path() + "/out").back().rfind("STOPPED: ", 0), 0u) << dir.Read("out");
}

// A stop that cannot be held voids the step it hits without the screen too.
TEST(StopEndToEnd, SigstopWithoutTheScreenVoidsTheStep) {
  TempDir dir;
  ChildProcess run("QZCHECK_PORT=sim " + QzcheckBinary() + " --self-test --quiet >out 2>err", dir.path());
  ASSERT_TRUE(WaitUntil([&] { return dir.Read("out").find("Step 4:") != std::string::npos; })) << dir.Read("out");
  std::this_thread::sleep_for(milliseconds(350));  // past the wait before step 5, into the step
  kill(run.pid(), SIGSTOP);
  ASSERT_TRUE(WaitForState(run.pid(), 'T', seconds(3)));
  std::this_thread::sleep_for(milliseconds(50));
  kill(run.pid(), SIGCONT);
  ASSERT_EQ(run.Wait(), 4) << dir.Read("out");
  const std::vector<std::string> out = ReadLines(dir.path() + "/out");
  ASSERT_GE(out.size(), 2u);
  EXPECT_TRUE(out[out.size() - 2] == "Step 5: VHH pins test...... VOID" ||
              out[out.size() - 2] == "Step 6: VHHenc pins test... VOID")
      << dir.Read("out");
  EXPECT_EQ(out.back().rfind("VOID: step ", 0), 0u) << out.back();
}

// ---------------------------------------------------------------------------
// Signals ignored at start (nohup's SIGHUP, a background job's SIGINT and
// SIGQUIT) stay ignored: the run goes on to its end, which resets the box.

class IgnoredSignalEndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(IgnoredSignalEndToEnd, StaysIgnoredAndTheRunEndsAsUsual) {
  const std::string name = GetParam();
  TempDir dir;
  ChildProcess run("QZCHECK_PORT=sim QZCHECK_TRACE=t sh -c \"trap '' " + name + "; exec " + QzcheckBinary() +
                       " --self-test --quiet\" >out 2>err",
                   dir.path());
  ASSERT_TRUE(WaitUntil([&] { return dir.Read("out").find("Step 2:") != std::string::npos; })) << dir.Read("out");
  run.Signal(SignalNumber(name));
  ASSERT_EQ(run.Wait(), 0) << dir.Read("out") << dir.Read("err");
  EXPECT_EQ(ReadLines(dir.path() + "/out").back(), kAllStepsOk);
  ExpectOrderlyEnd(TraceOps(dir));
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignalEndToEnd, ::testing::Values("HUP", "INT", "QUIT"), NameOf);

// ---------------------------------------------------------------------------
// A terminal that stops reading

// The real binary on a pseudo-terminal of its own, as its controlling
// terminal and its standard streams; the test is the terminal.
class PtyProgram {
 public:
  PtyProgram(const std::string& command, const std::string& workdir) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = ptsname(master_);
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ioctl(master_, TIOCSWINSZ, &ws);
    const std::string script = "cd '" + workdir + "' && exec env LANG=C.UTF-8 TERM=xterm " + command;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int fd = open(slave_.c_str(), O_RDWR);
      if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(90);
      for (int std = 0; std <= 2; ++std) dup2(fd, std);
      if (fd > 2) close(fd);
      close(master_);
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(91);
    }
  }
  ~PtyProgram() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool ok() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Reads what the program sends until `needle` has come (20 s at most).
  bool ReadUntil(const std::string& needle) {
    const auto end = std::chrono::steady_clock::now() + seconds(20);
    while (seen_.find(needle) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= end) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<size_t>(n));
    }
    seen_.clear();
    return true;
  }
  // From now on the terminal takes no output, as one stopped by flow control
  // (Ctrl-S): the program's next write finds no room.
  void Stall() {
    const int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(tcflow(fd, TCOOFF), 0);
    close(fd);
  }
  // The exit status (128 + the signal for a program killed by one).
  std::optional<int> Wait(milliseconds timeout) { return ReapWithin(pid_, timeout, &reaped_); }

 private:
  int master_ = -1;
  std::string slave_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string seen_;
};

// Without the screen: the progress line finds a terminal that takes nothing
// more; SIGTERM still ends the run at once, with the box reset.
TEST(StalledTerminalEndToEnd, WithoutTheScreenSigtermEndsTheRun) {
  TempDir dir;
  PtyProgram run("QZCHECK_PORT=sim QZCHECK_TRACE=t " + QzcheckBinary() + " --self-test --loop --quiet", dir.path());
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ReadUntil("step 3" + kOfAllSteps)) << "the run has begun";
  run.Stall();
  std::this_thread::sleep_for(milliseconds(500));  // a progress line or two meanwhile
  EXPECT_NE(ProcessState(run.pid()), 'Z') << "still running";
  kill(run.pid(), SIGTERM);
  ASSERT_EQ(run.Wait(seconds(5)), 128 + SIGTERM) << "held by a terminal that does not read";
  ExpectOrderlyEnd(TraceOps(dir));
}

// The full screen the same: its screen updates find no room.
TEST(StalledTerminalEndToEnd, OnTheScreenSigtermEndsTheRun) {
  TempDir dir;
  PtyProgram run("QZCHECK_PORT=sim QZCHECK_TRACE=t " + QzcheckBinary(), dir.path());
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ReadUntil("diagnostic"));
  run.Type("f");
  ASSERT_TRUE(run.ReadUntil("Textool"));
  run.Type("t");
  ASSERT_TRUE(run.ReadUntil("start"));
  run.Type("\r");
  ASSERT_TRUE(run.ReadUntil("CAP")) << "step 2 has begun";
  run.Stall();
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_NE(ProcessState(run.pid()), 'Z') << "still running";
  kill(run.pid(), SIGTERM);
  ASSERT_EQ(run.Wait(seconds(5)), 128 + SIGTERM) << "held by a terminal that does not read";
  ExpectOrderlyEnd(TraceOps(dir));
}

// ---------------------------------------------------------------------------
// Other signals and crashes

class TerminatingSignalEndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(TerminatingSignalEndToEnd, InAStepGivesTheSafeExit) {
  QZ_REQUIRE_TMUX();
  const int sig = SignalNumber(GetParam());
  Session t("sim");
  t.StartSelfTest();
  ASSERT_TRUE(t.s.WaitFor("Step 5: VHH pins test", seconds(20))) << t.s.ScreenText();
  t.s.Signal(sig);
  ASSERT_EQ(t.s.WaitExit(), 128 + sig);
  ExpectOrderlyEnd(TraceOps(t.dir));
  t.ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminatingSignalEndToEnd,
                         ::testing::Values("PIPE", "USR1", "ALRM", "XFSZ", "RTMIN", "RTMAX"), NameOf);

class CrashEndToEnd : public ::testing::TestWithParam<std::string> {};

// The crash handler replays a reset prepared for this board and port: the
// rest byte, the reset's writes, the idle byte.
TEST_P(CrashEndToEnd, InAStepResetsTheBoxAndDiesOfTheSignal) {
  QZ_REQUIRE_TMUX();
  const int sig = SignalNumber(GetParam());
  Session t("sim", "sh -c 'ulimit -c 0; exec " + QzcheckBinary() + "'");
  t.StartSelfTest();
  ASSERT_TRUE(t.s.WaitFor("Step 5: VHH pins test", seconds(20))) << t.s.ScreenText();
  t.s.Signal(sig);
  ASSERT_EQ(t.s.WaitExit(), 128 + sig) << "killed by the signal";
  const auto ops = TraceOps(t.dir);
  const size_t start = LastResetStart(ops);
  ASSERT_GT(start, 0u);
  std::vector<std::string> want = {"ctrl 00"};
  want.insert(want.end(), kResetWrites.begin(), kResetWrites.end());
  want.push_back("ctrl E4");
  EXPECT_EQ(From(ops, start - 1), want);
  t.ExpectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashEndToEnd, ::testing::Values("SEGV", "ABRT", "BUS"), NameOf);

// ---------------------------------------------------------------------------
// The DOS shell

// qzcheck in the DOS shell, the interpreter (an interactive /bin/sh, in a
// process group of its own) in charge of the terminal.
struct InShell {
  explicit InShell(const std::string& command = QzcheckBinary())
      : s(command, {{"QZCHECK_PORT", "sim"}, {"COMSPEC", "/bin/sh"}}, dir.path()) {}
  void Open() {
    ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test"));
    s.SendKeys({"f"});
    ASSERT_TRUE(s.WaitFor(" D. DOS shell "));
    s.SendKeys({"d"});
    ASSERT_TRUE(s.WaitFor("Type EXIT to return to diagnostic program !")) << s.ScreenText();
    s.SendKeys({"-l", "echo ready"});
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor("\nready")) << s.ScreenText();
    pid = s.ProgramPid();
    ASSERT_GT(pid, 0);
    const std::vector<int> children = ChildrenOf(pid);
    ASSERT_EQ(children.size(), 1u);
    interpreter = children[0];
  }
  // Leaves no interpreter behind.
  ~InShell() {
    const char state = ProcessState(interpreter);
    if (interpreter > 0 && state != 0 && state != 'Z') kill(interpreter, SIGKILL);
  }
  TempDir dir;
  TmuxSession s;
  int pid = 0;
  int interpreter = 0;
};

// Field `n` (1-based, as in proc(5)) of /proc/PID/stat.
long StatField(int pid, int n) {
  const std::string text = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= n && rest >> field; ++i) {
  }
  return std::atol(field.c_str());
}

class ShellSignalEndToEnd : public ::testing::TestWithParam<std::string> {};

// SIGTERM, and SIGINT and SIGQUIT that another process sends, end qzcheck
// while the interpreter runs: it is hung up first.
TEST_P(ShellSignalEndToEnd, HangsUpTheInterpreterBeforeTheEnd) {
  QZ_REQUIRE_TMUX();
  const int sig = SignalNumber(GetParam());
  InShell t;
  t.Open();
  if (HasFatalFailure()) return;
  t.s.Signal(sig);
  ASSERT_EQ(t.s.WaitExit(), 128 + sig);
  const char state = ProcessState(t.interpreter);
  EXPECT_TRUE(state == 0 || state == 'Z') << "the interpreter lives on, state " << state;
}

INSTANTIATE_TEST_SUITE_P(Signals, ShellSignalEndToEnd, ::testing::Values("TERM", "INT", "QUIT"), NameOf);

// A crash while the interpreter runs gives the terminal back to qzcheck's
// process group before qzcheck dies.
TEST(ShellSignalEndToEnd, ACrashGivesTheTerminalBack) {
  QZ_REQUIRE_TMUX();
  InShell t("sh -c 'ulimit -c 0; exec " + QzcheckBinary() + "'");
  t.Open();
  if (HasFatalFailure()) return;
  const long group = StatField(t.pid, 5);
  ASSERT_NE(StatField(t.pid, 8), group) << "the interpreter has the terminal";
  t.s.Signal(SIGSEGV);
  ASSERT_EQ(t.s.WaitExit(), 128 + SIGSEGV);
  EXPECT_EQ(StatField(t.interpreter, 8), group) << "the terminal's foreground group";
}

}  // namespace
}  // namespace qz::test
