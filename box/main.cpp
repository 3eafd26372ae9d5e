// SPDX-License-Identifier: GPL-2.0-or-later
// qzbox: the simulated box served as a ppdev device file. The order: the
// command line (--help and --version answer here), the box's options, the
// FUSE device and the mount point (a dead mount of a killed qzbox is
// cleared), the box's own clock, the box and its ppdev face; then the file is
// served, at a raised scheduling, until a signal.
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "box/command_line.h"
#include "box/ppdev_box.h"
#include "fuse/served_file.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/mount_table.h"
#include "platform/host/quote.h"
#include "platform/host/run_priority.h"
#include "sim/programmer.h"

namespace {

// The scheduling calls with the real-time policies refused.
class FairScheduling : public qz::SchedulingCalls {
 public:
  int SetPolicy(int policy, int level) override {
    return policy == SCHED_OTHER ? SchedulingCalls::SetPolicy(policy, level) : -1;
  }
};

int Fail(const std::string& line, int status = 2) {
  std::fprintf(stderr, "qzbox: %s\n", line.c_str());
  return status;
}

// Empty when the mount point can be used (after clearing a dead mount of a
// killed qzbox, once), else the line that says why not.
std::string MountPointProblem(const std::string& dir, bool mayClear = true) {
  using qz::MountPointState;
  const std::string quoted = qz::QuoteForMessage(dir);
  const qz::MountPointCheck check = qz::CheckMountPoint(dir, "qzbox");
  switch (check.state) {
    case MountPointState::Usable:
      return {};
    case MountPointState::Missing:
      return "mount point " + quoted + " does not exist; make it first: mkdir -p " + quoted;
    case MountPointState::NotADirectory:
      return "mount point " + quoted + " is not a directory";
    case MountPointState::NotEmpty:
      return "mount point " + quoted + " is not empty: the mount would hide what it holds; choose an empty directory";
    case MountPointState::Mounted:
      if (check.fsType == "fuse.qzbox") return quoted + " is busy: another qzbox serves it; end that one first";
      return quoted + " is busy: it is already a mount point (" + check.fsType + "); choose another directory";
    case MountPointState::DeadOwn: {
      const std::string why = mayClear ? qz::ClearDeadMount(dir) : "it was still there after clearing";
      if (!why.empty()) return "could not clear a dead mount (" + why + "): " + qz::DeadMountText(dir, check.fsType);
      std::fprintf(stderr, "qzbox: cleared the dead mount that a killed qzbox left at %s\n", quoted.c_str());
      return MountPointProblem(dir, false);  // what the dead mount covered
    }
    case MountPointState::DeadOther:
      return qz::DeadMountText(dir, check.fsType);
    case MountPointState::Unreachable:
      return "mount point " + quoted + ": " + std::strerror(check.err);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qz;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  const std::optional<box::BoxCommandLine> line = box::ParseBoxCommandLine(args, &error);
  if (!line) return Fail(error);
  if (line->mode != box::BoxCommandLine::Mode::Serve) {
    const std::string text = line->mode == box::BoxCommandLine::Mode::Help ? box::BoxHelpText() : box::BoxVersionText();
    return std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 2 : 0;
  }
  const std::optional<sim::Options> options = box::ParseBoxOptions(line->options, &error);
  if (!options) return Fail(error);
  if (const std::string why = FuseDeviceProblem(); !why.empty()) {
    return Fail(why + "; load the fuse module (sudo modprobe fuse) and install fuse3");
  }
  if (const std::string why = MountPointProblem(line->mountPoint); !why.empty()) return Fail(why);

  // The box answers at a raised nice with the shortest slice, on the core of
  // the program that waits for it (8 us an access, the file server follows
  // it); a request that wakes it on another core costs 45 us. Started under a
  // real-time policy (chrt), it keeps it.
  FairScheduling scheduling;
  RunPriority priority(scheduling);
  priority.Raise();
  MonotonicClock clock;
  sim::SimulatedProgrammer programmer(*options, clock);
  box::PpdevBox file(programmer, options->at);
  const ServeEnd end = ServeFile(line->mountPoint, "qzbox", box::kServedFileName, file, [](const std::string& path) {
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
  });
  if (!end.error.empty()) return Fail(end.error, end.mountFailed ? 2 : 1);
  return 0;
}
