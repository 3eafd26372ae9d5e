// SPDX-License-Identifier: GPL-2.0-or-later
// The test binary's main: every test starts from the default signal
// dispositions and an empty signal mask, as ctest starts it, whatever the
// shell that ran it ignored or blocked (nohup ignores SIGHUP, a background
// job of a script SIGINT and SIGQUIT). The signal tests rely on them.
#include <gtest/gtest.h>
#include <signal.h>

int main(int argc, char** argv) {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
