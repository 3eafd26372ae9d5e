// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary's long options, run without a terminal: stdin from
// /dev/null, stdout and stderr into files, TERM unset.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/e2e/e2e_common.h"

namespace qz::test {
namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
  bool traced = false;  // the port trace t was opened
};

Outcome RunQzcheck(const std::string& args, const std::string& env = "") {
  TempDir dir;
  const std::string cmd =
      "cd " + dir.path() + " && env -u TERM " + env + " " + QzcheckBinary() + " " + args + " </dev/null >out 2>err";
  const int rc = std::system(cmd.c_str());
  Outcome run;
  if (WIFEXITED(rc)) run.status = WEXITSTATUS(rc);
  run.out = dir.Read("out");
  run.err = dir.Read("err");
  run.traced = dir.Exists("t");
  EXPECT_FALSE(dir.Exists("QZCHECK.dat")) << "no setting file is written";
  return run;
}

TEST(CommandLineEndToEnd, HelpAndVersionNeedNoTerminal) {
  const Outcome help = RunQzcheck("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: qzcheck ", 0), 0u) << help.out;
  for (const char* part : {"\nExit status:\n", "\nExamples:\n", "qzcheck --self-test --report=results.jsonl"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(help.out.back(), '\n');
  EXPECT_EQ(help.err, "");
  const Outcome version = RunQzcheck("/BW --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("qzcheck ") + QZ_PROJECT_VERSION + "\n");
  EXPECT_EQ(version.err, "");
}

// -h and -V answer as --help and --version do, and so never reach the port.
TEST(CommandLineEndToEnd, ShortHelpAndVersionAnswerWithoutThePort) {
  const Outcome help = RunQzcheck("-h", "QZCHECK_PORT=sim QZCHECK_TRACE=t");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: qzcheck ", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  EXPECT_FALSE(help.traced) << "the port was not opened";
  const Outcome version = RunQzcheck("-V", "QZCHECK_PORT=sim QZCHECK_TRACE=t");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("qzcheck ") + QZ_PROJECT_VERSION + "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_FALSE(version.traced);
}

TEST(CommandLineEndToEnd, AnAnswerThatCannotBeWrittenIsStatusTwo) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const std::string cmd = QzcheckBinary() + " --help </dev/null >/dev/full 2>" + dir.path() + "/err";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);
  EXPECT_NE(dir.Read("err").find("cannot write to standard output"), std::string::npos) << dir.Read("err");
}

TEST(CommandLineEndToEnd, ABadOptionIsOneStderrLineAndStatusTwo) {
  struct Case {
    const char* args;
    const char* named;
  };
  const Case cases[] = {
      {"--frobnicate", "'--frobnicate'"},
      {"--self-test --loop=0", "--loop='0'"},
      {"--self-test --address=0x300", "--address='0x300'"},
      {"--loop", "--loop goes with --self-test"},
      {"--self-test --loop 3", "--loop=3"},
      {"--self-test /D", "--quiet"},
      // Outside text reaches stderr quoted, its escape bytes written out.
      {"\"$(printf -- '--a\\033[2Jb')\"", "unknown option '--a\\x1B[2Jb'"},
      {"--self-test \"--address=$(printf '\\033]0;x\\007')\"", "--address='\\x1B]0;x\\x07'"},
      {"--self-test \"--loop=$(printf '\\033[2J')\"", "--loop='\\x1B[2J'"},
  };
  for (const Case& c : cases) {
    const Outcome run = RunQzcheck(c.args, "QZCHECK_PORT=sim");
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    EXPECT_EQ(run.err.rfind("qzcheck: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << "no escape reaches the terminal: " << run.err;
  }
}

// The report of a real run summed up, with no terminal and no port: the
// failing step and pin, the socket with its count, and status 1 for the
// failed run.
TEST(CommandLineEndToEnd, SummaryReadsTheReportsOfRealRuns) {
  TempDir reports;
  const std::string file = reports.path() + "/runs.jsonl";
  EXPECT_EQ(RunQzcheck("--self-test --quiet --report=" + file, "QZCHECK_PORT=sim:gnd-dead=20").status, 1);
  reports.Write("junk.jsonl", "not a record\n");
  const Outcome run = RunQzcheck("--summary " + file + " " + reports.path() + "/junk.jsonl");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  for (const char* part :
       {"Summary of 1 run in 2 reports: ", "    step 3 (GND pins test): 1\n", "  pin 20: 1 -> | 20 1     o 21 |\n",
        "/junk.jsonl:1: not a record", ", report schema 2\n"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part << " in:\n" << run.out;
  }
  const Outcome none = RunQzcheck("--summary " + reports.path() + "/junk.jsonl " + reports.path() + "/missing");
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("qzcheck: cannot open '" + reports.path() + "/missing': No such file"), std::string::npos)
      << none.err;
}

// A QZCHECK_PORT value no backend takes is refused before anything is
// opened: no trace, no port.
TEST(CommandLineEndToEnd, ABadPortBackendIsOneStderrLineAndStatusTwo) {
  struct Case {
    const char* value;
    const char* named;
  };
  const Case cases[] = {
      {"bogus", "QZCHECK_PORT='bogus' names no port backend; use ppdev,"},
      {"ppdev:", "names no device node"},
      {"direct:0x37", "QZCHECK_PORT='direct:0x37': 0x37 lies outside 0x100-0xFFF8"},
      {"direct:D010,D012", "0xD012 is no multiple of 4"},
      {"\"direct:$(printf '\033[2J')\"", "QZCHECK_PORT='direct:\\x1B[2J'"},
  };
  for (const Case& c : cases) {
    const Outcome run = RunQzcheck("--self-test", std::string("QZCHECK_TRACE=t QZCHECK_PORT=") + c.value);
    EXPECT_EQ(run.status, 2) << c.value;
    EXPECT_EQ(run.out, "") << c.value;
    EXPECT_EQ(run.err.rfind("qzcheck: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    EXPECT_FALSE(run.traced) << c.value;
  }
}

TEST(CommandLineEndToEnd, ListPortsAnswersForThisMachine) {
  const Outcome run = RunQzcheck("--list-ports");
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status;
  if (run.status == 1) {
    EXPECT_NE(run.out.find("sudo modprobe parport_pc ppdev"), std::string::npos) << run.out;
  } else {
    EXPECT_EQ(run.out.rfind("/dev/parport", 0), 0u) << run.out;
  }
}

TEST(CommandLineEndToEnd, OtherArgumentsStillStartTheFullScreen) {
  // Without a terminal the full screen refuses to start: the arguments were
  // taken as the full screen's.
  const Outcome run = RunQzcheck("/BW /D something", "QZCHECK_PORT=sim");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("not terminals"), std::string::npos) << run.err;
}

// An unknown "-x" is refused before the full screen would reset the box.
TEST(CommandLineEndToEnd, AnUnknownShortOptionIsRefused) {
  const Outcome run = RunQzcheck("/BW -v", "QZCHECK_PORT=sim");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "qzcheck: unknown option '-v'; qzcheck --help lists the options\n");
}

// On a machine whose kernel lists no parallel port at 0x278, the ppdev
// backend knows why nothing answers there, and the prompt says it.
TEST(CommandLineEndToEnd, ThePromptSaysWhyNothingAnswers) {
  QZ_REQUIRE_TMUX();
  for (int n = 0; n < 16; ++n) {
    const auto lines = ReadLines("/proc/sys/dev/parport/parport" + std::to_string(n) + "/base-addr");
    if (!lines.empty() && lines[0].rfind("632", 0) == 0) GTEST_SKIP() << "this machine has a port at 0x278";
  }
  TempDir dir;
  TmuxSession s(QzcheckBinary(), {{"QZCHECK_PORT", "ppdev"}}, dir.path());
  // Calibration and the probe come first; a loaded machine (the sanitizer build) takes longer.
  ASSERT_TRUE(s.WaitFor("tries the program without hardware.", std::chrono::seconds(40))) << s.ScreenText();
  const auto rows = s.Screen();
  EXPECT_EQ(rows[10].substr(0, 33), "Error Identification on hardware!");
  EXPECT_EQ(rows[13].substr(0, 32), "   or press <CR> to continue ...");
  EXPECT_EQ(rows[15].substr(0, 36), "   ppdev: no /dev/parportN at 0x278:");
  s.SendKeys({"q"});
  EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace
}  // namespace qz::test
