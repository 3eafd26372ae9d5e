// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/station.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/port_backends.h"
#include "app/real_platform.h"
#include "app/station_file.h"
#include "app/station_screen.h"
#include "app/summary_command.h"
#include "platform/host/append_file.h"
#include "platform/host/quote.h"
#include "platform/host/read_file.h"
#include "platform/host/signals.h"
#include "platform/host/spawn.h"
#include "platform/host/wall_clock.h"
#include "report/metrics.h"
#include "report/record_events.h"

namespace qz {

namespace {

// What a box's run is said to be in the metrics when its process ended without its end record.
constexpr std::string_view kCutShort = "cut-short";

// Writes all of `text` to `fd`; a reader that went away loses the rest, and the boxes go on.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Reads what `fd` has now into `buffer`: false at its end (no writer left).
bool ReadWhatIsThere(int fd, std::string& buffer) {
  char piece[16384];
  for (;;) {
    const ssize_t n = read(fd, piece, sizeof piece);
    if (n > 0) {
      buffer.append(piece, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0;  // EAGAIN: more may come
  }
}

// The whole lines of `buffer`, each handed to `line` without its line end and taken out.
template <typename F>
void WholeLines(std::string& buffer, F&& line) {
  size_t start = 0;
  for (size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
    line(std::string_view(buffer).substr(start, end - start));
  }
  buffer.erase(0, start);
}

struct Box {
  StationBox spec;
  SpawnedChild child;
  std::string fifoPath;
  int fifo = -1;
  bool outOpen = false, errOpen = false, fifoWatched = false;
  std::string out, err, records;
  bool reaped = false;
  int status = 0;       // the exit status, 128 + N for a signal
  bool killed = false;  // ended by a signal it did not handle (SIGKILL, a crash)
  std::unique_ptr<MetricsObserver> metrics;
  std::unique_ptr<RecordEvents> replay;
  size_t index = 0;  // its row of the live view
  int runs = 0;      // the boxes run on its port before this one

  bool Done() const { return reaped && !outOpen && !errOpen; }
};

// The private folder of the station's FIFOs and its copy of the records, gone with it.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/qzcheck-station.XXXXXX";
    if (mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~PrivateFolder() {
    for (const std::string& f : files_) unlink(f.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

std::vector<std::string> ChildArguments(const CommandLine& line, const Box& box) {
  const RunSettings& s = line.settings;
  std::vector<std::string> argv = {"qzcheck", "--self-test", "--label=" + box.spec.label};
  if (s.mode == SelfTestMode::Loop) argv.push_back(s.passes == 0 ? "--loop" : "--loop=" + std::to_string(s.passes));
  if (s.keepGoing) argv.emplace_back("--keep-going");
  if (s.QuietFailure) argv.emplace_back("--quiet");
  // An option of the self-test that the station passes on to every box is
  // kStation in its row's modes and its word here.
  if (s.diagnose) argv.emplace_back("--diagnose");
  for (const auto& [key, value] : s.meta) argv.push_back("--meta=" + key + "=" + value);
  argv.push_back("--report=" + box.fifoPath);
  return argv;
}

// The station's environment with the box's port; the trace of QZCHECK_TRACE
// is one file, which the boxes cannot share, so they run without it.
std::vector<std::string> ChildEnvironment(const Box& box) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view var = *e;
    if (var.starts_with("QZCHECK_PORT=") || var.starts_with("QZCHECK_TRACE=")) continue;
    env.emplace_back(var);
  }
  env.push_back("QZCHECK_PORT=" + box.spec.port);
  return env;
}

std::string SignalName(int sig) {
  const char* abbrev = sigabbrev_np(sig);
  return abbrev != nullptr ? "SIG" + std::string(abbrev) : "signal " + std::to_string(sig);
}

}  // namespace

int RunStation(const CommandLine& line) {
  const std::string& fileName = line.stationFile;
  std::string error;
  std::string text;
  {
    const std::unique_ptr<ByteSource> source = OpenForReading(fileName, &error);
    if (!source) return FailWith(error);
    std::string piece;
    do {
      if (!source->Read(&piece, 65536, &error)) return FailWith(error);
      text += piece;
    } while (!piece.empty() && text.size() <= kMaxStationFileBytes);
  }
  const auto specs = ParseStationFile(fileName, text, ProgramPortBackends(), &error);
  if (!specs) return FailWith(error);

  std::unique_ptr<AppendFile> report;
  if (!line.settings.reportPath.empty()) {
    report = AppendFile::Open(line.settings.reportPath, "report file", &error);
    if (!report) return FailWith(error);
  }
  SystemWallClock wallClock;
  std::unique_ptr<MetricsFile> metrics;
  if (!line.settings.metricsPath.empty()) {
    metrics = std::make_unique<MetricsFile>(line.settings.metricsPath);
    for (const StationBox& b : *specs) metrics->metrics().Know(b.label);
    if (!metrics->Write()) return FailWith(metrics->FirstError());
  }
  PrivateFolder folder;
  if (folder.path().empty())
    return FailWith("cannot make a private folder for the boxes' records: " + std::string(std::strerror(errno)));
  // The station's own copy of every record, which its summary reads at the end.
  const std::string copyPath = folder.File("all.jsonl");
  const int copy = open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (copy < 0) return FailWith("cannot write " + QuoteForMessage(copyPath) + ": " + std::strerror(errno));

  // The terminating signals reach the station through a descriptor it polls,
  // and are sent on to every box; one ignored at the start stays ignored.
  sigset_t terminating, before, toDefault;
  sigemptyset(&terminating);
  sigemptyset(&toDefault);
  AddTerminatingSignals(&terminating);
  sigdelset(&terminating, SIGPIPE);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (sigismember(&terminating, sig) == 1 && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      sigdelset(&terminating, sig);
    }
  }
  // A reader of the station's lines that goes away must not end the boxes.
  struct sigaction pipeBefore {};
  sigaction(SIGPIPE, nullptr, &pipeBefore);
  if (pipeBefore.sa_handler != SIG_IGN) sigaddset(&toDefault, SIGPIPE);
  signal(SIGPIPE, SIG_IGN);
  sigprocmask(SIG_BLOCK, &terminating, &before);
  const int signals = signalfd(-1, &terminating, SFD_NONBLOCK | SFD_CLOEXEC);
  int endedBy = 0;

  // On a terminal the boxes show in the live view, driven by their records.
  std::unique_ptr<StationScreen> screen = StationScreen::OpenIfTerminal(line, *specs, &error);
  if (!error.empty()) return FailWith(error);

  std::vector<Box> boxes(specs->size());
  auto observe = [&](Box& box) {
    std::vector<SelfTestEvents*> told;
    if (metrics) {
      box.metrics = std::make_unique<MetricsObserver>(metrics->metrics(), box.spec.label, wallClock,
                                                      [m = metrics.get()] { m->Write(); });
      told.push_back(box.metrics.get());
    }
    if (screen) told.push_back(&screen->RowEvents(box.index));
    if (told.empty()) return;
    box.replay = std::make_unique<RecordEvents>(told, [&, o = box.metrics.get(), i = box.index] {
      if (o != nullptr) o->NoAnswer();
      if (screen) screen->NoAnswer(i);
    });
  };
  for (size_t i = 0; i < boxes.size(); ++i) {
    Box& box = boxes[i];
    box.spec = (*specs)[i];
    box.index = i;
    observe(box);
  }
  int startFailed = 0;
  auto start = [&](Box& box) {
    const size_t i = box.index;
    box.fifoPath =
        folder.File(std::to_string(i + 1) + (box.runs == 0 ? "" : "-" + std::to_string(box.runs + 1)) + ".jsonl");
    if (mkfifo(box.fifoPath.c_str(), 0600) != 0 ||
        (box.fifo = open(box.fifoPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      error = "cannot make the FIFO of its records: " + std::string(std::strerror(errno));
    } else {
      box.child = SpawnSelf(ChildArguments(line, box), ChildEnvironment(box), before, toDefault, &error);
    }
    if (screen) screen->Started(i, box.spec.label);
    if (box.child.pid < 0) {
      const std::string why = box.spec.label + " qzcheck: " + error + "\n";
      if (screen) {
        screen->AfterScreen(why);
        screen->ProcessEnded(i, 2);
      } else {
        WriteAll(STDERR_FILENO, why);
      }
      box.reaped = true;
      box.status = 2;
      startFailed = 2;
      return;
    }
    box.outOpen = box.errOpen = box.fifoWatched = true;
  };
  for (Box& box : boxes) start(box);
  // The statuses of the boxes a port ran before its last one, for the station's own.
  std::vector<int> earlier;

  auto takeRecords = [&](Box& box) {
    WholeLines(box.records, [&](std::string_view record) {
      const std::string whole = std::string(record) + "\n";
      if (report) {
        std::string e;
        if (!report->Append(whole, &e)) {
          WriteAll(STDERR_FILENO, "qzcheck: " + e + "\n");
          report.reset();
          startFailed = 2;
        }
      }
      WriteAll(copy, whole);
      if (box.replay) box.replay->Take(record);
      if (screen && box.replay) screen->SetDevice(box.index, box.replay->device());
    });
  };
  // The view shows no box's lines; what the boxes say on standard error
  // comes once the screen is left.
  auto showLines = [&screen](Box& box, std::string& buffer, int fd) {
    WholeLines(buffer, [&](std::string_view l) {
      const std::string whole = box.spec.label + " " + std::string(l) + "\n";
      if (!screen) {
        WriteAll(fd, whole);
      } else if (fd == STDERR_FILENO) {
        screen->AfterScreen(whole);
      }
    });
  };

  for (;;) {
    bool allDone = true;
    std::vector<pollfd> fds = {{signals, POLLIN, 0}};
    std::vector<std::pair<Box*, int>> whose = {{nullptr, 0}};
    for (Box& box : boxes) {
      if (box.Done()) continue;
      allDone = false;
      if (box.outOpen) fds.push_back({box.child.out, POLLIN, 0}), whose.emplace_back(&box, 1);
      if (box.errOpen) fds.push_back({box.child.err, POLLIN, 0}), whose.emplace_back(&box, 2);
      if (box.fifoWatched) fds.push_back({box.fifo, POLLIN, 0}), whose.emplace_back(&box, 3);
    }
    // The view stays, for a next box on a port, until it is told to end.
    if (allDone && (!screen || screen->Ending() || endedBy != 0)) break;
    if (screen) fds.push_back({screen->Fd(), POLLIN, 0}), whose.emplace_back(nullptr, 4);
    // The wait is bounded so that a box whose process ended is reaped soon.
    if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) break;
    for (size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      Box* box = whose[k].first;
      if (box == nullptr && whose[k].second == 4) continue;  // the keys are taken below
      if (box == nullptr) {
        signalfd_siginfo info{};
        while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
          const int sig = static_cast<int>(info.ssi_signo);
          if (endedBy == 0) endedBy = sig;
          for (Box& b : boxes) {
            if (!b.reaped) kill(b.child.pid, sig);
          }
        }
        continue;
      }
      switch (whose[k].second) {
        case 1:
          box->outOpen = ReadWhatIsThere(box->child.out, box->out);
          showLines(*box, box->out, STDOUT_FILENO);
          break;
        case 2:
          box->errOpen = ReadWhatIsThere(box->child.err, box->err);
          showLines(*box, box->err, STDERR_FILENO);
          break;
        default:
          // No writer yet reads as an end too: the FIFO is given up only once its writer has gone.
          if (!ReadWhatIsThere(box->fifo, box->records) && (fds[k].revents & POLLHUP) != 0) box->fifoWatched = false;
          takeRecords(*box);
          break;
      }
    }
    for (Box& box : boxes) {
      if (box.reaped) continue;
      int wstatus = 0;
      if (waitpid(box.child.pid, &wstatus, WNOHANG) != box.child.pid) continue;
      box.reaped = true;
      box.fifoWatched = false;
      box.killed = WIFSIGNALED(wstatus);
      box.status = box.killed ? 128 + WTERMSIG(wstatus) : WEXITSTATUS(wstatus);
      // The process has ended: all it wrote is in the FIFO, and a line it did not end is no record.
      ReadWhatIsThere(box.fifo, box.records);
      takeRecords(box);
    }
    for (Box& box : boxes) {
      if (!box.Done() || box.child.pid < 0) continue;
      // Each box is told once it is done, its last lines first.
      for (auto [buffer, fd] : {std::pair{&box.out, STDOUT_FILENO}, std::pair{&box.err, STDERR_FILENO}}) {
        if (!buffer->empty()) *buffer += "\n";
        showLines(box, *buffer, fd);
      }
      if (box.killed) {
        const std::string cut = box.spec.label + " cut short: its self-test was ended by " +
                                SignalName(box.status - 128) + " before its result\n";
        if (screen) {
          screen->AfterScreen(cut);
        } else {
          WriteAll(STDOUT_FILENO, cut);
        }
      }
      if (screen) screen->ProcessEnded(box.index, box.status);
      if (metrics && box.replay && metrics->metrics().InProgress(box.spec.label)) {
        metrics->metrics().RunEnded(box.spec.label, kCutShort, wallClock.UnixMillis());
        metrics->Write();
      }
      close(box.child.out);
      close(box.child.err);
      close(box.fifo);
      box.child.pid = -1;
    }
    if (!screen) continue;
    for (const StationCommand& command : screen->Keys()) {
      switch (command.kind) {
        case StationCommand::Kind::Stop:
          // SIGINT, as a Ctrl-C at that box alone: it resets its box and ends its records.
          if (!boxes[command.box].reaped) kill(boxes[command.box].child.pid, SIGINT);
          break;
        case StationCommand::Kind::StopAll:
          for (Box& b : boxes) {
            if (!b.reaped) kill(b.child.pid, SIGINT);
          }
          break;
        case StationCommand::Kind::Again: {
          Box& b = boxes[command.box];
          if (!b.Done() || b.child.pid >= 0 || screen->Ending()) break;
          earlier.push_back(b.status);
          const int runs = b.runs + 1;
          b = Box{};
          b.spec = (*specs)[command.box];
          b.spec.label = command.label;
          b.index = command.box;
          b.runs = runs;
          if (metrics) metrics->metrics().Know(b.spec.label);
          observe(b);
          start(b);
          break;
        }
      }
    }
    screen->Show();
  }
  close(copy);
  if (screen) screen->Close();

  // The station's summary of what it ran, from its copy of the records.
  SummaryIo io;
  io.out = [](std::string_view summary, std::string*) {
    WriteAll(STDOUT_FILENO, summary);
    return true;
  };
  io.error = [](const std::string& e) { FailWith(e); };
  WriteAll(STDOUT_FILENO, "\n");
  // The copy goes by the name "station" in the summary's lines.
  io.open = [&copyPath](const std::string&, std::string* e) { return OpenForReading(copyPath, e); };
  const int summaryStatus = SummaryCommand({"station"}, {SummaryFormat::Text, line.summaryPage, 1}, io);
  if (metrics && !metrics->FirstError().empty()) FailWith(metrics->FirstError());

  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (endedBy != 0) return 128 + endedBy;
  bool failed = false, broken = startFailed != 0, voided = false, allSilent = true, someSilent = false;
  std::vector<int> statuses = earlier;
  for (const Box& box : boxes) statuses.push_back(box.status);
  for (const int status : statuses) {
    failed |= status == 1 || status >= 128;
    broken |= status == 2;
    voided |= status == 4;
    allSilent &= status == 3;
    someSilent |= status == 3;
  }
  if (failed) return 1;
  if (broken || (summaryStatus == 2 && !line.summaryPage.empty())) return 2;
  if (voided) return 4;
  if (allSilent) return 3;
  return someSilent ? 1 : 0;
}

}  // namespace qz
