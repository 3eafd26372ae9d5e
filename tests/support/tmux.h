// SPDX-License-Identifier: GPL-2.0-or-later
// Drives the real qzcheck binary inside a detached tmux server, as a person
// at a terminal would: keys in, screen text (and colours) out.
#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qz::test {

class TmuxSession {
 public:
  // Starts `command` (run by /bin/sh in `workdir`) in an 80 x 25 pane with
  // the environment settings given. The locale is C.UTF-8 unless the
  // settings name LANG, LC_CTYPE or LC_ALL (an empty value stands for unset).
  TmuxSession(const std::string& command, const std::map<std::string, std::string>& env, const std::string& workdir,
              int cols = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool Available();

  // tmux send-keys arguments, e.g. {"Down"}, {"-l", "T"}, {"Enter"}.
  void SendKeys(const std::vector<std::string>& keys);
  // The visible screen, one string per row (trailing blanks kept).
  std::vector<std::string> Screen(bool withColours = false);
  std::string ScreenText();
  // The screen once it has stopped changing (two looks 100 ms apart agree).
  std::string StableScreenText();
  // Waits until the screen contains `text`; false on time-out.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Waits until the whole screen reads `expected` (a repaint may still be on
  // its way when a single look is taken); false on time-out.
  bool WaitForScreen(const std::string& expected, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool WaitForGone(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Waits for the program to end; its exit status, or nothing on time-out.
  // A program that has ended but was never reaped is read from the kernel.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(15));
  void Resize(int cols, int rows);
  // Sends a signal to the program running in the pane.
  void Signal(int sig);
  // The program's process id (0 when it is not running, or not yet).
  int ProgramPid();

 private:
  std::string Tmux(const std::string& args);
  // The exit status of the pane's program if it is a zombie.
  std::optional<int> ZombieStatus();
  std::string socket_;
  std::string conf_;
  std::string status_;
};

// The walks through the program's menus that the end-to-end tests share. A
// screen that does not come is a fatal failure: ASSERT_NO_FATAL_FAILURE around
// the walk ends the test there.
// From the title screen to the self-test's start prompt: `openMenu` opens the
// Function menu ("Enter" or "f"), `chooseItem` runs its self-test item ("t",
// or "Enter" on the item it opens on).
void OpenTheSelfTest(TmuxSession& s, const std::string& openMenu = "Enter", const std::string& chooseItem = "t");
// From the title screen or the menu bar: Function, Quit, Yes. The caller waits
// for the exit status it expects.
void QuitWithYes(TmuxSession& s);

// The text of a /proc file, "" when it cannot be read (the process may end
// and be reaped between the open and the read, which a stream would throw on).
std::string ReadProcFile(const std::string& path);
// The state letter of a process (R, S, T, Z...), or 0 when there is none.
char ProcessState(int pid);
// The processes whose parent is `pid`.
std::vector<int> ChildrenOf(int pid);
// Waits until the process is in the state; false on time-out.
bool WaitForState(int pid, char state, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A fresh temporary directory, removed with its content on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& content) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace qz::test
