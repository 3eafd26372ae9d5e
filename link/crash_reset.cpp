// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/crash_reset.h"

#include "link/port_link.h"
#include "link/registers.h"
#include "platform/ports/crash_replay.h"
#include "platform/ports/port_io.h"

namespace qz {

namespace {

// Takes the port writes of the link's own code instead of sending them.
class RecordingPort : public PortIo {
 public:
  void Out(uint16_t port, uint8_t value) override {
    if (count_ < kMaxCrashWrites) writes_[count_++] = {port, value, false};
  }
  uint8_t In(uint16_t) override { return 0xFF; }
  void IoPause() override {
    if (count_ > 0) writes_[count_ - 1].pause = true;
  }
  const PortWrite* writes() const { return writes_; }
  size_t count() const { return count_; }

 private:
  PortWrite writes_[kMaxCrashWrites];
  size_t count_ = 0;
};

}  // namespace

void Link::RefreshCrashReset() {
  if (!armsCrashReset) return;
  if (crashResetBuild_.built && crashResetBuild_.portBase == PortBase &&
      crashResetBuild_.boardVariant == BoardVariant) {
    return;
  }
  // The same writes on a link of their own to a recorder: nothing reaches the
  // box, and this link's state stays as it is.
  RecordingPort recorder;
  Link recording(recorder, *clock_, *speaker_);
  recording.PortBase = PortBase;
  // The rest byte first ends a pulse the crash may have cut short, so that
  // the reset's first data byte is never latched into the register that
  // pulse was writing.
  recording.WriteControl(ctl::Rest);
  recording.WriteResetRegisters(BoardVariant);
  recording.WriteControl(ctl::Idle);
  if (SetCrashReplayWrites(recorder.writes(), recorder.count())) {
    crashResetBuild_ = {true, PortBase, BoardVariant};
  }
}

}  // namespace qz
