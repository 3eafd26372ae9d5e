// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/tmux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace qz::test {

namespace {

// Runs a program in a tmux server of its own, with each tmux action built as a shell command line
// and its output read back as text. The constructor writes a configuration file and starts a shell
// that runs the program and then writes its exit status to a file. Keys, resizes and looks at the
// screen go through one function that names the same socket, so they reach that one server. The
// waits poll the screen, the status file or /proc until a deadline. Process ids are found from the
// pane's shell, whose first child is taken to be the program.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and the quoting opened again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Reads the command's standard output to its end before closing the pipe. The command's status is
// not passed on: a caller sees failure just as missing text.
std::string RunCapture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Tells the sessions of one process apart, as the process id does those of several: process 1234
// gets qztest-1234-0, then qztest-1234-1.
std::atomic<int> sessionCounter{0};

}  // namespace

bool TmuxSession::Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession(const std::string& command, const std::map<std::string, std::string>& env,
                         const std::string& workdir, int cols, int rows) {
  socket_ = "qztest-" + std::to_string(getpid()) + "-" + std::to_string(sessionCounter++);
  conf_ = std::filesystem::temp_directory_path() / (socket_ + ".conf");
  {
    // The inner block closes the stream, so that the settings are on disk before tmux is started
    // on them.
    std::ofstream conf(conf_);
    // With the status line off, the program has every row of the pane. With no escape time, tmux
    // passes a typed Esc on at once instead of waiting for the rest of a sequence.
    conf << "set -g status off\nset -g remain-on-exit on\nset -g default-terminal tmux-256color\n"
            "set -g escape-time 0\nset -g history-limit 0\n";
  }
  // The program's output depends on the locale: the same one for every run,
  // whatever the locale of the test runner.
  std::string envs;
  const bool localeGiven = env.count("LANG") || env.count("LC_CTYPE") || env.count("LC_ALL");
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    // An inherited LC_ALL would outrank a LANG given by the test, so each name not given is
    // removed. The -u options have to stand before the first NAME=value, which env takes as the
    // end of its options.
    if (!env.count(name)) envs += std::string("-u ") + name + " ";
  }
  if (!localeGiven) envs += "LANG=C.UTF-8 ";
  for (const auto& [k, v] : env) envs += k + "=" + ShellQuote(v) + " ";
  // The shell stays after the program so that tmux reads all of its output
  // (a dying pane can lose the last bytes); the status goes to a file. The
  // shell shares the program's process group, as a shell without job
  // control does, so Ctrl-C typed in the pane reaches it too: it ignores
  // that, as an interactive shell would, to live on and report; and, as such
  // a shell does, it starts the program with both at their default.
  status_ = conf_ + ".status";
  // The exec puts the program in the subshell's place, which makes it a direct child of the pane's
  // shell, where FirstChild looks for it. For a program killed by a signal the shell writes 128
  // plus its number, so 130 for SIGINT. If the cd fails, its status is the one written.
  const std::string inner = "trap '' INT QUIT; cd " + ShellQuote(workdir) + " && (trap - INT QUIT; exec env " + envs +
                            command + "); echo $? > " + ShellQuote(status_) + "; exec sleep 3600";
  // The inner line is quoted once more as a whole: the shell that starts tmux must hand it over as
  // a single argument.
  Tmux("new-session -d -s main -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " + ShellQuote(inner));
}

TmuxSession::~TmuxSession() {
  // The server goes first, and with it the shell that may still write the status file. The error
  // codes keep a failed removal from throwing out of the destructor.
  Tmux("kill-server");
  std::error_code ec;
  std::filesystem::remove(conf_, ec);
  std::filesystem::remove(status_, ec);
}

// The arguments go through a shell as they stand, so callers quote what needs it.
std::string TmuxSession::Tmux(const std::string& args) {
  return RunCapture("tmux -u -L " + socket_ + " -f " + ShellQuote(conf_) + " " + args + " 2>/dev/null");
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::string args = "send-keys -t main";
  for (const auto& k : keys) {
    args += ' ';
    args += ShellQuote(k);
  }
  Tmux(args);
}

std::vector<std::string> TmuxSession::Screen(bool withColours) {
  // -N keeps trailing blanks, which exact comparisons need; -e mixes escape sequences into the
  // rows.
  const std::string text = Tmux(std::string("capture-pane -p -N -t main") + (withColours ? " -e" : ""));
  std::vector<std::string> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  return rows;
}

// Each row gets a line end, the last one too, so a text compared with the whole screen must end in
// one.
std::string TmuxSession::ScreenText() {
  std::string all;
  for (const auto& r : Screen()) all += r + "\n";
  return all;
}

// The deadline is tested before each look, so a zero time-out gives false without one. Text that
// runs over two rows must hold the line end between them.
bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ScreenText().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string TmuxSession::StableScreenText() {
  std::string last = ScreenText();
  // At most 50 rounds of 100 ms, some five seconds; a screen still changing then is returned as
  // last seen.
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string now = ScreenText();
    if (now == last) return now;
    last = std::move(now);
  }
  return last;
}

bool TmuxSession::WaitForScreen(const std::string& expected, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ScreenText() == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TmuxSession::WaitForGone(const std::string& text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ScreenText().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::optional<int> TmuxSession::WaitExit(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(status_);
    int status = -1;
    // The shell creates the file before echo fills it, so a failed read means not ended yet, and
    // the next round opens it afresh.
    if (in >> status) return status;
    if (const std::optional<int> zombie = ZombieStatus()) return zombie;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

namespace {

// The first child of a process, or 0.
int FirstChild(int pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int child = 0;
  return children >> child ? child : 0;
}

}  // namespace

std::optional<int> TmuxSession::ZombieStatus() {
  const int shell = std::atoi(Tmux("display-message -p -t main '#{pane_pid}'").c_str());
  if (shell <= 0) return std::nullopt;
  const int child = FirstChild(shell);
  if (child <= 0) return std::nullopt;
  const std::string stat = ReadProcFile("/proc/" + std::to_string(child) + "/stat");
  // After the command name in parentheses: the state first, the wait status last.
  const size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(paren + 1));
  std::string state, field, last;
  fields >> state;
  while (fields >> field) last = field;
  if (state != "Z" || last.empty()) return std::nullopt;
  // The kernel's number is in the form wait() gives: 768 is exit status 3, and 9 is death by
  // SIGKILL, returned as 137 like the shell's own count.
  const int wait = std::atoi(last.c_str());
  if (WIFEXITED(wait)) return WEXITSTATUS(wait);
  if (WIFSIGNALED(wait)) return 128 + WTERMSIG(wait);
  return std::nullopt;
}

void TmuxSession::Resize(int cols, int rows) {
  Tmux("resize-window -t main -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

void TmuxSession::Signal(int sig) {
  // The test on the id matters: kill with 0 would signal the test's own process group.
  if (const int pid = ProgramPid(); pid > 0) kill(pid, sig);
}

int TmuxSession::ProgramPid() {
  // The pane runs a shell; the program is its child.
  const int shell = std::atoi(Tmux("display-message -p -t main '#{pane_pid}'").c_str());
  const int child = shell > 0 ? FirstChild(shell) : 0;
  return child > 0 && ProcessState(child) != 0 ? child : 0;
}

void OpenTheSelfTest(TmuxSession& s, const std::string& openMenu, const std::string& chooseItem) {
  ASSERT_TRUE(s.WaitFor("Programmer hardware diagnostic test")) << s.ScreenText();
  s.SendKeys({openMenu});
  ASSERT_TRUE(s.WaitFor(" T. Textool self-test")) << s.ScreenText();
  s.SendKeys({chooseItem});
  ASSERT_TRUE(s.WaitFor("any key to start test.")) << s.ScreenText();
}

void QuitWithYes(TmuxSession& s) {
  s.SendKeys({"f"});
  ASSERT_TRUE(s.WaitFor(" Q. Quit ")) << s.ScreenText();
  s.SendKeys({"q"});
  ASSERT_TRUE(s.WaitFor("Do yo really want to quit (Y/N) ?")) << s.ScreenText();
  s.SendKeys({"y"});
}

std::string ReadProcFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buf[4096];
  ssize_t n = 0;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  // A read that fails part way drops what was already gathered, so no caller parses half a record.
  return n < 0 ? "" : text;
}

char ProcessState(int pid) {
  const std::string text = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = text.rfind(')');  // the name may hold blanks and brackets
  // In "12 (a) b) S 1" the last bracket is followed by a blank and then the state, hence the 2.
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

std::vector<int> ChildrenOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<int> children;
  int child = 0;
  while (in >> child) children.push_back(child);
  return children;
}

// State 0 can be waited for too: it is what ProcessState gives once the process is gone.
bool WaitForState(int pid, char state, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ProcessState(pid) == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qzcheck-XXXXXX").string();
  // mkdtemp fills in the X's in place. On failure the path stays empty, which the destructor tests
  // before removing anything.
  if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary);
  out << content;
}

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(path_ + "/" + name); }

}  // namespace qz::test
