// SPDX-License-Identifier: GPL-2.0-or-later
// The real qzbox and qzcheck: the self-test through the ppdev backend and
// FUSE, access for access the built-in box's; and qzbox's mount point, its
// signals, a second claim and a box that goes away in the middle of a run.
// The runs through qzbox take one lock between every test process, and
// qzbox (SCHED_FIFO) and qzcheck share one core: a request then runs on the
// core whose program waits for it, and no other program's thread comes
// between them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "fuse/served_file.h"
#include "tests/support/child.h"
#include "tests/support/fault_runs.h"
#include "tests/support/param_names.h"
#include "tests/support/register_ops.h"
#include "tests/support/station_runs.h"
#include "tests/support/tmux.h"

namespace qz::test {
namespace {

#define QZ_REQUIRE_FUSE()                                                                              \
  do {                                                                                                 \
    if (const std::string why = FuseDeviceProblem(); !why.empty()) GTEST_SKIP() << "skipped: " << why; \
  } while (0)

std::string Qzbox() { return QZBOX_BINARY; }
std::string Qzcheck() { return QZCHECK_BINARY; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool Mounted(const std::string& dir) {
  char resolved[4096];
  if (::realpath(dir.c_str(), resolved) == nullptr) return true;  // a dead mount cannot be resolved
  return ReadAll("/proc/self/mountinfo").find(std::string(" ") + resolved + " ") != std::string::npos;
}

// A core for one qzbox and its qzcheck, held over every test process: the
// first of the process's cores that no other pair holds (else the first).
class CoreLock {
 public:
  CoreLock() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
      for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &set)) cores.push_back(c);
      }
    }
    if (cores.empty()) cores.push_back(0);
    for (const int c : cores) {
      if (Take(c, LOCK_EX | LOCK_NB)) return;
    }
    Take(cores.front(), LOCK_EX);
  }
  ~CoreLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  CoreLock(const CoreLock&) = delete;
  CoreLock& operator=(const CoreLock&) = delete;
  int core() const { return core_; }

 private:
  bool Take(int c, int how) {
    const std::string path = "/tmp/qzbox-e2e-core" + std::to_string(c) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (::flock(fd, how) != 0) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    core_ = c;
    return true;
  }
  int fd_ = -1;
  int core_ = 0;
};

// The run's lines with its elapsed time, which the cost of the accesses
// lengthens, taken out.
std::string WithoutElapsed(const std::string& out) {
  static const std::regex elapsed(" in [0-9]+(\\.[0-9]+)? s");
  return std::regex_replace(out, elapsed, " in (time) s");
}

// qzbox serving dir/mnt/parport0 with the options given.
class Box {
 public:
  Box(const TempDir& dir, const std::string& options, int core, const std::string& name = "box")
      : dir_(dir.path()), mount_(dir.path() + "/mnt"), name_(name) {
    ::mkdir(mount_.c_str(), 0755);
    // SCHED_FIFO where this user may have it (root), else qzbox's own nice.
    const std::string fifo = ::geteuid() == 0 ? "chrt -f 10 " : "";
    const std::string pin = core < 0 ? "" : fifo + "taskset -c " + std::to_string(core) + " ";
    process_ = std::make_unique<ChildProcess>(
        pin + Qzbox() + " " + mount_ + " '" + options + "' >" + name + ".out 2>" + name + ".err", dir_);
  }
  ~Box() {
    if (process_ && !ended_) {
      process_->Signal(SIGTERM);
      process_->Wait(std::chrono::seconds(10));
    }
    if (Mounted(mount_)) ClearDeadMount(mount_);
  }
  // The served file's path once qzbox prints it; empty when it does not.
  std::string WaitServed() {
    std::string out;
    WaitUntil(
        [&] {
          out = ReadAll(dir_ + "/" + name_ + ".out");
          return out.find('\n') != std::string::npos;
        },
        std::chrono::seconds(10));
    return out.substr(0, out.find('\n'));
  }
  std::optional<int> End(int sig) {
    process_->Signal(sig);
    ended_ = true;
    return process_->Wait(std::chrono::seconds(10));
  }
  std::optional<int> Wait() {
    ended_ = true;
    return process_->Wait(std::chrono::seconds(10));
  }
  std::string Err() const { return ReadAll(dir_ + "/" + name_ + ".err"); }
  const std::string& mount() const { return mount_; }

 private:
  std::string dir_, mount_, name_;
  std::unique_ptr<ChildProcess> process_;
  bool ended_ = false;
};

struct Outcome {
  std::optional<int> status;
  std::string out, err, trace;
};

// `qzcheck --self-test ARGS` on the port given (on `core`, when one is given).
std::unique_ptr<ChildProcess> StartQzcheck(const TempDir& dir, const std::string& name, const std::string& port,
                                           const std::string& args, int core = -1) {
  const std::string pin = core < 0 ? "" : "taskset -c " + std::to_string(core) + " ";
  return std::make_unique<ChildProcess>("QZCHECK_PORT=" + port + " QZCHECK_TRACE=" + name + ".trace " + pin +
                                            Qzcheck() + " --self-test " + args + " </dev/null >" + name + ".out 2>" +
                                            name + ".err",
                                        dir.path());
}

Outcome Finish(const TempDir& dir, const std::string& name, ChildProcess& p) {
  Outcome r;
  r.status = p.Wait(std::chrono::seconds(120));
  r.out = dir.Read(name + ".out");
  r.err = dir.Read(name + ".err");
  r.trace = dir.Read(name + ".trace");
  return r;
}

// The first differing line of two traces, for the message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const std::vector<std::string> la = Lines(a), lb = Lines(b);
  for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    const std::string x = i < la.size() ? la[i] : "(end)", y = i < lb.size() ? lb[i] : "(end)";
    if (x != y) return "line " + std::to_string(i + 1) + ": qzbox " + x + ", sim " + y;
  }
  return "none";
}

struct BoxRun {
  std::string name;
  std::string options;
  std::string args;
  int step;     // the step that fails, 0: none
  int charged;  // its pin
};

void PrintTo(const BoxRun& c, std::ostream* os) {
  *os << c.name << ": \"" << c.options << "\" " << c.args << " -> step " << c.step << " pin " << c.charged;
}

// A healthy box once and in a loop, a flaky pin over passes that go on, and
// for each step the first fault of the fault runs' table that fails it (a
// dead oscillator's poll too, whose many accesses through ppdev take some
// 0.6 s of work that the step watch allows them).
std::vector<BoxRun> BoxRuns() {
  std::vector<BoxRun> runs = {{"healthy", "", "", 0, 0},
                              {"healthy_loop", "", "--loop=2", 0, 0},
                              {"flaky_pin_keep_going", "flaky=20:50:7", "--loop=3 --keep-going", -1, 0}};
  for (int step = 1; step <= 9; ++step) {
    for (const FaultRun& f : kFaultRuns) {
      if (f.step != step || f.faulty == 0) continue;
      runs.push_back({"step" + std::to_string(step) + "_" + ParamName(f.options), f.options, "", f.step, f.charged});
      break;
    }
  }
  return runs;
}

class QzboxEndToEnd : public ::testing::TestWithParam<BoxRun> {};

TEST_P(QzboxEndToEnd, SelfTestThroughPpdevIsTheBuiltInBoxsAccessForAccess) {
  QZ_REQUIRE_FUSE();
  const BoxRun& c = GetParam();
  TempDir dir;
  Box* served = nullptr;
  std::unique_ptr<Box> box;
  Outcome got, want;
  // A void run (timing disturbed: the machine was too busy, exit status 4)
  // says nothing of the box, through qzbox or not: it is run again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto sim = StartQzcheck(dir, "sim", "sim:" + c.options, c.args);
    const CoreLock lock;
    const int core = lock.core();
    box.reset();
    box = std::make_unique<Box>(dir, c.options, core, "box" + std::to_string(attempt));
    served = box.get();
    const std::string file = box->WaitServed();
    ASSERT_EQ(file, box->mount() + "/parport0") << box->Err();
    auto viaBox = StartQzcheck(dir, "box", "ppdev:" + file, c.args, core);
    got = Finish(dir, "box", *viaBox);
    want = Finish(dir, "sim", *sim);
    if (got.status != 4 && want.status != 4) break;
    ASSERT_EQ(box->End(SIGTERM), 0) << box->Err();
  }
  ASSERT_TRUE(got.status.has_value());
  EXPECT_EQ(got.status, want.status) << got.out << got.err;
  EXPECT_EQ(WithoutElapsed(got.out), WithoutElapsed(want.out));
  EXPECT_EQ(got.err, "");
  EXPECT_FALSE(got.trace.empty());
  EXPECT_TRUE(got.trace == want.trace) << "first difference: " << FirstDifference(got.trace, want.trace);
  const std::vector<std::string> lines = Lines(got.out);
  ASSERT_FALSE(lines.empty());
  if (c.step == 0) {
    EXPECT_EQ(lines.back().rfind("PASS: ", 0), 0u) << lines.back();
  } else if (c.step > 0) {
    EXPECT_EQ(lines.back().rfind("FAIL: step " + std::to_string(c.step) + " (", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(", pin " + std::to_string(c.charged)), std::string::npos) << lines.back();
  } else {
    EXPECT_NE(got.out.find("BAD"), std::string::npos) << "the flaky pin fails some pass: " << got.out;
  }
  ASSERT_EQ(served->End(SIGTERM), 0) << served->Err();
  EXPECT_EQ(served->Err(), "");
  EXPECT_FALSE(Mounted(served->mount()));
}

INSTANTIATE_TEST_SUITE_P(Runs, QzboxEndToEnd, ::testing::ValuesIn(BoxRuns()),
                         [](const auto& info) { return info.param.name; });

TEST(QzboxEndToEndScreen, TheFullScreenSelfTestRunsThroughPpdevAsOnTheBuiltInBox) {
  QZ_REQUIRE_FUSE();
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux not installed";
  TempDir dir;
  const CoreLock lock;
  const int core = lock.core();
  Box box(dir, "short=3:12", core);
  const std::string file = box.WaitServed();
  ASSERT_FALSE(file.empty()) << box.Err();
  std::string traces[2];
  int i = 0;
  for (const std::string& port : {"ppdev:" + file, std::string("sim:short=3:12")}) {
    TmuxSession s("taskset -c " + std::to_string(core) + " " + Qzcheck(),
                  {{"QZCHECK_PORT", port}, {"QZCHECK_TRACE", "t" + std::to_string(i)}}, dir.path());
    ASSERT_NO_FATAL_FAILURE(OpenTheSelfTest(s, "Enter", "Enter"));
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor("Step 1: TTL I/O test ...... BAD P12", std::chrono::seconds(20))) << port << s.ScreenText();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForGone("BAD P12"));
    s.SendKeys({"f"});
    s.SendKeys({"q"});
    ASSERT_TRUE(s.WaitFor("(Y/N)")) << s.ScreenText();
    s.SendKeys({"y"});
    ASSERT_EQ(s.WaitExit(std::chrono::seconds(15)), 0) << s.ScreenText();
    traces[i] = dir.Read("t" + std::to_string(i));
    ++i;
  }
  EXPECT_FALSE(traces[0].empty());
  EXPECT_TRUE(traces[0] == traces[1]) << "first difference: " << FirstDifference(traces[0], traces[1]);
}

TEST(QzboxEndToEndFaults, ASecondQzcheckIsRefusedAsOnARealPort) {
  QZ_REQUIRE_FUSE();
  TempDir dir;
  const CoreLock lock;
  const int core = lock.core();
  Box box(dir, "", core);
  const std::string file = box.WaitServed();
  ASSERT_FALSE(file.empty()) << box.Err();
  auto first = StartQzcheck(dir, "first", "ppdev:" + file, "", core);
  ASSERT_TRUE(
      WaitUntil([&] { return dir.Read("first.out").find("Step 1:") != std::string::npos; }, std::chrono::seconds(20)))
      << dir.Read("first.err");
  auto second = StartQzcheck(dir, "second", "ppdev:" + file, "");
  const Outcome refused = Finish(dir, "second", *second);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  const std::vector<std::string> err = Lines(refused.err);
  ASSERT_EQ(err.size(), 1u) << refused.err;
  EXPECT_EQ(err[0].rfind("qzcheck: ppdev: " + file + ": port held by another program's claim", 0), 0u) << err[0];
  const Outcome passed = Finish(dir, "first", *first);
  EXPECT_TRUE(passed.status == 0 || passed.status == 4) << "the refused one never touched the box: " << passed.out;
}

// Eight qzbox mounts through the real ppdev backend, one station running
// them all at once: each box finishes with the lines and records of its run
// alone on the same mount. The boxes and the station run unpinned, the
// station's boxes on whatever cores are free; a run that ends VOID (a busy
// machine disturbed its timing) is made again, twice at most, as the VM test
// does; CTest runs it alone (RUN_SERIAL, tests/CMakeLists.txt).
TEST(QzboxEndToEndStation, EightMountsAtOnceFinishAsEachAlone) {
  QZ_REQUIRE_FUSE();
  TempDir dir;
  const StationTestLock oneAtATime;
  std::vector<std::unique_ptr<TempDir>> mounts;
  std::vector<std::unique_ptr<Box>> served;
  std::vector<StationTestBox> boxes;
  for (const std::string& faults : EightBoxesFaults()) {
    mounts.push_back(std::make_unique<TempDir>());
    served.push_back(std::make_unique<Box>(*mounts.back(), faults, -1));
    const std::string file = served.back()->WaitServed();
    ASSERT_EQ(file, served.back()->mount() + "/parport0") << served.back()->Err();
    boxes.push_back({"Q" + std::to_string(boxes.size() + 1), "ppdev:" + file});
  }
  ASSERT_EQ(boxes.size(), 8u);
  const StationRunSeen station = RunStationOf(Qzcheck(), dir, boxes, "", 3);
  EXPECT_EQ(station.status, std::optional<int>(1)) << "seven boxes are faulty";
  std::vector<BoxRunSeen> alone;
  alone.reserve(boxes.size());
  for (const StationTestBox& box : boxes) alone.push_back(RunAlone(Qzcheck(), dir, box, "", 3));
  ExpectEachBoxAsAlone(boxes, station, alone, /*voidIsBusy=*/true);
  for (const auto& box : served) EXPECT_EQ(box->End(SIGTERM), 0) << box->Err();
}

// qzbox ending in the middle of a run, killed or told to end: the run is
// lost, its line naming the file, and charges no pin in its report or in the
// summary of it; the closing reset is still sent; killed, qzbox leaves a dead
// mount that the next qzbox on that mount point clears.
TEST(QzboxEndToEndFaults, ABoxThatGoesAwayMidRunIsNamedAndItsDeadMountCleared) {
  QZ_REQUIRE_FUSE();
  for (const int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    // A void run (the machine too busy, status 4) says nothing of the box: it is run again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const bool last = attempt == 2;
      TempDir dir;
      const CoreLock lock;
      const int core = lock.core();
      auto box = std::make_unique<Box>(dir, "", core);
      const std::string file = box->WaitServed();
      ASSERT_FALSE(file.empty()) << box->Err();
      auto run = StartQzcheck(dir, "run", "ppdev:" + file, "--loop=3 --report=run.jsonl", core);
      ASSERT_TRUE(
          WaitUntil([&] { return dir.Read("run.out").find("Pass 1:") != std::string::npos; }, std::chrono::seconds(30)))
          << dir.Read("run.out") << dir.Read("run.err");
      box->End(sig);
      const Outcome r = Finish(dir, "run", *run);
      if (r.status == 4 && !last) continue;
      EXPECT_EQ(r.status, 3) << r.out << r.err;
      const std::string result = Lines(r.out).back();
      EXPECT_EQ(result.rfind("LOST: pass ", 0), 0u) << result;
      EXPECT_NE(result.find("the box stopped answering, nothing is charged to it; ppdev: " + file +
                            ": the port went away, a "),
                std::string::npos)
          << result;
      EXPECT_EQ(r.out.find("BAD"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
      const std::string records = dir.Read("run.jsonl");
      EXPECT_EQ(records.find("\"result\":\"bad\""), std::string::npos) << records;
      EXPECT_NE(Lines(records).back().find("\"result\":\"lost\""), std::string::npos) << records;
      ChildProcess summary(Qzcheck() + " --summary --format=json run.jsonl >summary.json", dir.path());
      EXPECT_EQ(summary.Wait(), 1);
      const std::string json = dir.Read("summary.json");
      EXPECT_NE(json.find("\"result\":\"lost\""), std::string::npos) << json;
      EXPECT_EQ(json.find("\"failures_by_pin\":{\""), std::string::npos) << "no pin charged: " << json;
      EXPECT_NE(json.find("\"runs_lost\":1,"), std::string::npos) << json;
      // The run's last accesses: the closing reset, sent whatever the port does, and the idle.
      const std::vector<std::string> ops = RegisterOps(Lines(r.trace), 0x278);
      ASSERT_GE(ops.size(), 2u);
      EXPECT_EQ(ops[ops.size() - 2], "delay 50");
      EXPECT_EQ(ops.back(), "ctrl E4");
      if (sig == SIGTERM) {
        EXPECT_FALSE(Mounted(dir.path() + "/mnt")) << "a signal takes the mount away";
        break;
      }
      Box next(dir, "", core, "next");
      EXPECT_EQ(next.WaitServed(), file) << next.Err();
      EXPECT_EQ(next.Err(), "qzbox: cleared the dead mount that a killed qzbox left at '" + dir.path() + "/mnt'\n");
      break;
    }
  }
}

// qzbox killed after a stat of its mount point: the kernel keeps the
// attributes it got (for the hour qzbox gives them), so the dead mount point
// still answers a stat; qzcheck names the dead mount, the next qzbox clears it.
TEST(QzboxEndToEndFaults, ADeadMountIsFoundThoughAStatOfItStillAnswers) {
  QZ_REQUIRE_FUSE();
  TempDir dir;
  auto box = std::make_unique<Box>(dir, "", -1);
  const std::string file = box->WaitServed();
  ASSERT_FALSE(file.empty()) << box->Err();
  ChildProcess look("ls -ld mnt >/dev/null", dir.path());
  ASSERT_EQ(look.Wait(), 0);
  box->End(SIGKILL);
  struct stat st {};
  ASSERT_EQ(::stat(box->mount().c_str(), &st), 0) << "the dead mount point answers from what the kernel kept";
  auto run = StartQzcheck(dir, "run", "ppdev:" + file, "");
  const Outcome r = Finish(dir, "run", *run);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "qzcheck: ppdev: " + file + ": open failed: Transport endpoint is not connected; '" + box->mount() +
                       "' is the dead mount of a killed qzbox; clear it: fusermount3 -u '" + box->mount() + "'\n");
  Box next(dir, "", -1, "next");
  EXPECT_EQ(next.WaitServed(), file) << next.Err();
  EXPECT_EQ(next.Err(), "qzbox: cleared the dead mount that a killed qzbox left at '" + box->mount() + "'\n");
}

TEST(QzboxEndToEndFaults, OnTheFullScreenABoxThatWentAwayIsNamedOnceTheScreenIsRestored) {
  QZ_REQUIRE_FUSE();
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux not installed";
  TempDir dir;
  const CoreLock lock;
  Box box(dir, "", lock.core());
  const std::string file = box.WaitServed();
  ASSERT_FALSE(file.empty()) << box.Err();
  TmuxSession s(Qzcheck() + " 2>err", {{"QZCHECK_PORT", "ppdev:" + file}}, dir.path());
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test")) << s.ScreenText();
  box.End(SIGTERM);
  ASSERT_NO_FATAL_FAILURE(OpenTheSelfTest(s, "Enter", "Enter"));
  s.SendKeys({"Enter"});
  // No pin is blamed for a box that went away.
  ASSERT_TRUE(s.WaitFor("Step 1: TTL I/O test ...... LOST", std::chrono::seconds(20))) << s.ScreenText();
  EXPECT_NE(s.ScreenText().find(" No answer: check cable, power"), std::string::npos) << s.ScreenText();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForGone("LOST"));
  s.SendKeys({"f"});
  s.SendKeys({"q"});
  ASSERT_TRUE(s.WaitFor("(Y/N)")) << s.ScreenText();
  s.SendKeys({"y"});
  EXPECT_EQ(s.WaitExit(std::chrono::seconds(15)), 1) << "a quit after the port went away is no clean end";
  const std::vector<std::string> err = Lines(dir.Read("err"));
  ASSERT_EQ(err.size(), 1u) << dir.Read("err");
  EXPECT_EQ(err[0].rfind("qzcheck: ppdev: " + file + ": the port went away, a write to it failed (", 0), 0u) << err[0];
}

TEST(QzboxEndToEndSignals, EachEndingSignalUnmountsAndExitsWithZero) {
  QZ_REQUIRE_FUSE();
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    Box box(dir, "", -1);
    ASSERT_FALSE(box.WaitServed().empty()) << box.Err();
    EXPECT_TRUE(Mounted(box.mount()));
    EXPECT_EQ(box.End(sig), 0) << strsignal(sig) << ": " << box.Err();
    EXPECT_FALSE(Mounted(box.mount())) << strsignal(sig);
    EXPECT_EQ(box.Err(), "");
  }
}

struct RefusalCase {
  const char* name;
  const char* setup;  // a shell command run in the test's folder first
  const char* args;   // qzbox's arguments
  const char* line;   // the line on stderr
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name << ": qzbox " << c.args; }

class QzboxEndToEndRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(QzboxEndToEndRefusals, OneLineAndStatusTwo) {
  QZ_REQUIRE_FUSE();
  const RefusalCase& c = GetParam();
  TempDir dir;
  std::unique_ptr<Box> other;
  const bool mounts = std::string(c.setup).find("mount -t") != std::string::npos;
  if (mounts && ::geteuid() != 0) GTEST_SKIP() << "skipped: mounting a tmpfs needs root";
  if (std::string(c.setup) == "serve") {
    other = std::make_unique<Box>(dir, "", -1, "other");
    ASSERT_FALSE(other->WaitServed().empty()) << other->Err();
  } else if (*c.setup != '\0') {
    ChildProcess setup(std::string("sh -c '") + c.setup + "'", dir.path());
    ASSERT_EQ(setup.Wait(), 0);
  }
  ChildProcess run(Qzbox() + " " + c.args + " >out 2>err </dev/null", dir.path());
  const std::optional<int> status = run.Wait(std::chrono::seconds(10));
  if (mounts) ::umount2((dir.path() + "/m").c_str(), MNT_DETACH);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(dir.Read("out"), "");
  EXPECT_EQ(dir.Read("err"), std::string("qzbox: ") + c.line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, QzboxEndToEndRefusals,
    ::testing::Values(
        RefusalCase{"missing", "", "nowhere",
                    "mount point 'nowhere' does not exist; make it first: mkdir -p 'nowhere'"},
        RefusalCase{"a_file", "touch f", "f", "mount point 'f' is not a directory"},
        RefusalCase{"not_empty", "mkdir m && touch m/f", "m",
                    "mount point 'm' is not empty: the mount would hide what it holds; choose an empty directory"},
        RefusalCase{"version_with_an_argument", "", "--version extra", "--version takes no other argument: 'extra'"},
        RefusalCase{"served_already", "serve", "mnt", "'mnt' is busy: another qzbox serves it; end that one first"},
        RefusalCase{"busy_with_another_mount", "mkdir m && mount -t tmpfs none m", "m",
                    "'m' is busy: it is already a mount point (tmpfs); choose another directory"},
        RefusalCase{"bad_pin", "mkdir m", "m stuck-low=41",
                    "sim: pin 41 out of range 1-40 in 'stuck-low=41'; stuck-low takes pins 1-40"},
        RefusalCase{"an_address", "mkdir m", "m at=378",
                    "sim: option 'at=378' means nothing to qzbox: the box answers at the address of the port that "
                    "drives its file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz::test
