// SPDX-License-Identifier: GPL-2.0-or-later
// The test binary's main: every test starts from the default signal
// dispositions and an empty signal mask, as ctest starts it, whatever the
// shell that ran it ignored or blocked (nohup ignores SIGHUP, a background
// job of a script SIGINT and SIGQUIT). The signal tests rely on them. Each
// test also starts with no writers' end left over from one before it, whose
// session ended on a process double that does not exit.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/host/signals.h"

namespace {

class ForgetWritersEndPerTest : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { qz::ForgetWritersEnd(); }
};

}  // namespace

int main(int argc, char** argv) {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ForgetWritersEndPerTest);
  return RUN_ALL_TESTS();
}
