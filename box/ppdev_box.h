// SPDX-License-Identifier: GPL-2.0-or-later
// A box behind a PC printer port as Linux's ppdev driver presents it: the
// ppdev ioctls of each open file turned into the register accesses a real
// port would make, and the claim rules between the open files.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "fuse/served_file.h"
#include "platform/ports/port_io.h"

namespace qz::box {

// The ioctl numbers of ppdev (type 'p'), in the kernel's generic encoding:
// number in bits 0-7, type 8-15, argument size 16-29, direction 30-31.
namespace ioc {
inline constexpr uint32_t kNone = 0, kWrite = 1, kRead = 2;
constexpr uint32_t Number(uint32_t dir, uint32_t nr, uint32_t size) {
  return (dir << 30) | (size << 16) | (uint32_t{'p'} << 8) | nr;
}
}  // namespace ioc

namespace pp {
inline constexpr uint32_t kSetMode = ioc::Number(ioc::kWrite, 0x80, 4);
inline constexpr uint32_t kReadStatus = ioc::Number(ioc::kRead, 0x81, 1);
inline constexpr uint32_t kReadControl = ioc::Number(ioc::kRead, 0x83, 1);
inline constexpr uint32_t kWriteControl = ioc::Number(ioc::kWrite, 0x84, 1);
inline constexpr uint32_t kReadData = ioc::Number(ioc::kRead, 0x85, 1);
inline constexpr uint32_t kWriteData = ioc::Number(ioc::kWrite, 0x86, 1);
inline constexpr uint32_t kClaim = ioc::Number(ioc::kNone, 0x8B, 0);
inline constexpr uint32_t kRelease = ioc::Number(ioc::kNone, 0x8C, 0);
inline constexpr uint32_t kYield = ioc::Number(ioc::kNone, 0x8D, 0);
inline constexpr uint32_t kFrobControl = ioc::Number(ioc::kWrite, 0x8E, 2);  // mask, value
inline constexpr uint32_t kExclusive = ioc::Number(ioc::kNone, 0x8F, 0);
inline constexpr uint32_t kDataDir = ioc::Number(ioc::kWrite, 0x90, 4);
inline constexpr uint32_t kNegotiate = ioc::Number(ioc::kWrite, 0x91, 4);
inline constexpr uint32_t kControlOnIrq = ioc::Number(ioc::kWrite, 0x92, 1);
inline constexpr uint32_t kClearIrq = ioc::Number(ioc::kRead, 0x93, 4);
inline constexpr uint32_t kSetPhase = ioc::Number(ioc::kWrite, 0x94, 4);
inline constexpr uint32_t kGetTime32 = ioc::Number(ioc::kRead, 0x95, 8);
inline constexpr uint32_t kSetTime32 = ioc::Number(ioc::kWrite, 0x96, 8);
inline constexpr uint32_t kGetTime64 = ioc::Number(ioc::kRead, 0x95, 16);
inline constexpr uint32_t kSetTime64 = ioc::Number(ioc::kWrite, 0x96, 16);
inline constexpr uint32_t kGetModes = ioc::Number(ioc::kRead, 0x97, 4);
inline constexpr uint32_t kGetMode = ioc::Number(ioc::kRead, 0x98, 4);
inline constexpr uint32_t kGetPhase = ioc::Number(ioc::kRead, 0x99, 4);
inline constexpr uint32_t kGetFlags = ioc::Number(ioc::kRead, 0x9A, 4);
inline constexpr uint32_t kSetFlags = ioc::Number(ioc::kWrite, 0x9B, 4);

// The port's abilities (PPGETMODES) and the IEEE 1284 modes and phases.
inline constexpr uint32_t kModePcSpp = 1u << 0;
inline constexpr uint32_t kModeTristate = 1u << 1;
inline constexpr int kIeeeCompat = 1 << 8;
inline constexpr int kIeeeNibble = 0;
inline constexpr int kIeeeByte = 1 << 0;
inline constexpr int kIeeeDeviceId = 1 << 2;
inline constexpr int kIeeeAddress = 1 << 13;
inline constexpr int kPhaseForwardIdle = 1;
inline constexpr int kPhaseReverseIdle = 5;
inline constexpr int kFlagMask = (1 << 2) | (1 << 3) | (1 << 4);  // PP_FASTWRITE, PP_FASTREAD, PP_W91284PIC
}  // namespace pp

// The registers at `base` of `port` (data, status, control) behind ppdev.
// The values are the registers' own, as ppdev gives them: the control
// lines that the port's hardware inverts (strobe, auto feed, select in) are
// written and read as the register holds them, and the status byte is the
// register's (busy inverted). The data direction (PPDATADIR) is bit 5 of the
// control register the box is shown; in reverse, a data read gives what the
// box drives.
class PpdevBox : public ServedFile {
 public:
  PpdevBox(PortIo& port, uint16_t base);

  int Open() override;
  void Release(int handle) override;
  int Ioctl(int handle, uint32_t request, std::span<uint8_t> data) override;
  // The box is no IEEE 1284 device: a transfer (EPP or ECP, or a
  // compatibility-mode write) gets no handshake and times out.
  long Read(int handle, std::span<uint8_t> into) override;
  long Write(int handle, std::span<const uint8_t> from) override;

 private:
  struct File {
    bool open = false;
    bool exclusive = false;   // PPEXCL: the claim registers it alone on the port
    bool registered = false;  // known to the port since its first claim
    bool claimed = false;
    int mode = pp::kIeeeCompat;
    int phase = pp::kPhaseForwardIdle;
    int flags = 0;
    int64_t timeoutSec = 5;
    int64_t timeoutUsec = 0;
    // The port's state that its claim restores, as parport_pc keeps it for
    // each device: at the first claim the lines as the driver sets them up
    // (init and select in high, data forward), later as its release left them.
    uint8_t savedLines = kInitialLines;
    bool savedReverse = false;
  };
  static constexpr uint8_t kInitialLines = 0x0C;

  File* Find(int handle);
  int Claim(File& f);
  void ReleaseClaim(File& f);
  int PortIoctl(File& f, uint32_t request, std::span<uint8_t> data);
  void ShowControl();

  PortIo& port_;
  uint16_t base_;
  std::vector<File> files_;
  uint8_t lines_ =
      kInitialLines;      // the control register's four line bits: init and select in high, as the BIOS leaves them
  bool reverse_ = false;  // data lines released (PPDATADIR)
  uint8_t data_ = 0x00;   // the data register's latch
  int portMode_ = pp::kIeeeCompat;
  int portPhase_ = pp::kPhaseForwardIdle;
};

}  // namespace qz::box
