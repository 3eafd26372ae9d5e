// SPDX-License-Identifier: GPL-2.0-or-later
#include "box/ppdev_box.h"

#include <cerrno>
#include <cstring>

namespace qz::box {

namespace {

constexpr uint8_t kLineBits = 0x0F;  // strobe, auto feed, init, select in
constexpr uint8_t kReverseBit = 0x20;

template <typename T>
bool Get(std::span<uint8_t> data, T* value) {
  if (data.size() < sizeof(T)) return false;
  std::memcpy(value, data.data(), sizeof(T));
  return true;
}

template <typename T>
bool Put(std::span<uint8_t> data, T value) {
  if (data.size() < sizeof(T)) return false;
  std::memcpy(data.data(), &value, sizeof(T));
  return true;
}

int InitialPhase(int mode) {
  const int m = mode & ~(pp::kIeeeDeviceId | pp::kIeeeAddress);
  return m == pp::kIeeeNibble || m == pp::kIeeeByte ? pp::kPhaseReverseIdle : pp::kPhaseForwardIdle;
}

}  // namespace

PpdevBox::PpdevBox(PortIo& port, uint16_t base) : port_(port), base_(base) { ShowControl(); }

// The control register as the box sees it: the four lines and the direction.
void PpdevBox::ShowControl() {
  port_.Out(static_cast<uint16_t>(base_ + 2), static_cast<uint8_t>(lines_ | (reverse_ ? kReverseBit : 0)));
}

int PpdevBox::Open() {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i].open) {
      files_[i] = File{};
      files_[i].open = true;
      return static_cast<int>(i);
    }
  }
  files_.push_back(File{});
  files_.back().open = true;
  return static_cast<int>(files_.size() - 1);
}

PpdevBox::File* PpdevBox::Find(int handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= files_.size() || !files_[handle].open) return nullptr;
  return &files_[handle];
}

// The last close gives up the claim and the registration, as ppdev does for
// a program that forgot to (or was killed).
void PpdevBox::Release(int handle) {
  File* f = Find(handle);
  if (f == nullptr) return;
  if (f->claimed) ReleaseClaim(*f);
  *f = File{};
}

// The first claim registers the file on the port: alone on it with PPEXCL,
// which fails while another file is registered, and not at all while
// another file is registered alone. Both fail with ENXIO, as ppdev's do.
int PpdevBox::Claim(File& f) {
  if (f.claimed) return -EINVAL;
  if (!f.registered) {
    for (const File& other : files_) {
      if (&other == &f || !other.open || !other.registered) continue;
      if (f.exclusive || other.exclusive) return -ENXIO;
    }
    f.registered = true;
  }
  // ppdev waits for the claim of another program to end; one thread serves
  // every open file here, so a claim of a port claimed by another file fails
  // at once.
  for (const File& other : files_) {
    if (&other != &f && other.open && other.claimed) return -EBUSY;
  }
  f.claimed = true;
  portMode_ = f.mode;
  portPhase_ = f.phase;
  if (lines_ != f.savedLines || reverse_ != f.savedReverse) {
    lines_ = f.savedLines;
    reverse_ = f.savedReverse;
    ShowControl();
  }
  return 0;
}

void PpdevBox::ReleaseClaim(File& f) {
  f.savedLines = lines_;
  f.savedReverse = reverse_;
  f.mode = portMode_;
  f.phase = portPhase_;
  portMode_ = pp::kIeeeCompat;
  portPhase_ = pp::kPhaseForwardIdle;
  f.claimed = false;
}

int PpdevBox::Ioctl(int handle, uint32_t request, std::span<uint8_t> data) {
  File* f = Find(handle);
  if (f == nullptr) return -EBADF;
  int value = 0;
  switch (request) {
    case pp::kClaim:
      return Claim(*f);
    case pp::kExclusive:
      if (f->registered) return f->exclusive ? 0 : -EINVAL;  // too late: already registered
      f->exclusive = true;
      return 0;
    case pp::kSetMode:
      if (!Get(data, &value)) return -EFAULT;
      f->mode = value;
      f->phase = InitialPhase(value);
      if (f->claimed) {
        portMode_ = f->mode;
        portPhase_ = f->phase;
      }
      return 0;
    case pp::kGetMode:
      return Put(data, f->claimed ? portMode_ : f->mode) ? 0 : -EFAULT;
    case pp::kSetPhase:
      if (!Get(data, &value)) return -EFAULT;
      f->phase = value;
      if (f->claimed) portPhase_ = value;
      return 0;
    case pp::kGetPhase:
      return Put(data, f->claimed ? portPhase_ : f->phase) ? 0 : -EFAULT;
    case pp::kGetModes:
      return Put(data, pp::kModePcSpp | pp::kModeTristate) ? 0 : -EFAULT;
    case pp::kSetFlags:
      if (!Get(data, &value)) return -EFAULT;
      f->flags = value & pp::kFlagMask;
      return 0;
    case pp::kGetFlags:
      return Put(data, f->flags) ? 0 : -EFAULT;
    default:
      return PortIoctl(*f, request, data);
  }
}

// The requests that need the claim.
int PpdevBox::PortIoctl(File& f, uint32_t request, std::span<uint8_t> data) {
  static constexpr uint32_t kClaimed[] = {pp::kReadStatus, pp::kReadControl, pp::kWriteControl, pp::kReadData,
                                          pp::kWriteData,  pp::kRelease,     pp::kYield,        pp::kFrobControl,
                                          pp::kDataDir,    pp::kNegotiate,   pp::kControlOnIrq, pp::kClearIrq,
                                          pp::kGetTime32,  pp::kSetTime32,   pp::kGetTime64,    pp::kSetTime64};
  bool known = false;
  for (uint32_t r : kClaimed) known = known || r == request;
  if (!known) return -ENOTTY;
  if (!f.claimed) return -EINVAL;  // claim the port first

  uint8_t byte = 0;
  int value = 0;
  switch (request) {
    case pp::kReadStatus:
      return Put(data, port_.In(static_cast<uint16_t>(base_ + 1))) ? 0 : -EFAULT;
    case pp::kReadData:
      // Forward, the port drives the lines with its latch; in reverse they
      // carry what the box drives.
      return Put(data, reverse_ ? port_.In(base_) : data_) ? 0 : -EFAULT;
    case pp::kReadControl:
      return Put(data, lines_) ? 0 : -EFAULT;
    case pp::kWriteData:
      if (!Get(data, &byte)) return -EFAULT;
      data_ = byte;
      port_.Out(base_, byte);
      return 0;
    case pp::kWriteControl:
      if (!Get(data, &byte)) return -EFAULT;
      // The lines as given; the direction bit is PPDATADIR's, but a set one
      // reverses the data lines, as parport_pc does for older callers.
      lines_ = byte & kLineBits;
      if ((byte & kReverseBit) != 0) reverse_ = true;
      ShowControl();
      return 0;
    case pp::kFrobControl: {
      if (data.size() < 2) return -EFAULT;
      const uint8_t mask = data[0] & kLineBits;
      lines_ = static_cast<uint8_t>((lines_ & ~mask) | (data[1] & mask));
      ShowControl();
      return 0;
    }
    case pp::kDataDir:
      if (!Get(data, &value)) return -EFAULT;
      reverse_ = value != 0;
      ShowControl();
      return 0;
    case pp::kNegotiate:
      if (!Get(data, &value)) return -EFAULT;
      if (value == pp::kIeeeCompat) {
        portMode_ = pp::kIeeeCompat;
        portPhase_ = pp::kPhaseForwardIdle;
        return 0;
      }
      return -EIO;  // the box does not answer the IEEE 1284 handshake
    case pp::kRelease:
      ReleaseClaim(f);
      return 0;
    case pp::kYield:
    case pp::kControlOnIrq:
      return 0;  // nobody else waits; the box raises no interrupt
    case pp::kClearIrq:
      return Put(data, 0) ? 0 : -EFAULT;
    case pp::kGetTime32:
      if (data.size() < 8) return -EFAULT;
      Put(data, static_cast<int32_t>(f.timeoutSec));
      Put(data.subspan(4), static_cast<int32_t>(f.timeoutUsec));
      return 0;
    case pp::kGetTime64:
      if (data.size() < 16) return -EFAULT;
      Put(data, f.timeoutSec);
      Put(data.subspan(8), f.timeoutUsec);
      return 0;
    case pp::kSetTime32:
    case pp::kSetTime64: {
      int64_t sec = 0, usec = 0;
      if (request == pp::kSetTime32) {
        int32_t s = 0, u = 0;
        if (!Get(data, &s) || !Get(data.subspan(4), &u)) return -EFAULT;
        sec = s;
        usec = u;
      } else if (!Get(data, &sec) || !Get(data.subspan(8), &usec)) {
        return -EFAULT;
      }
      if (sec < 0 || usec < 0 || (sec == 0 && usec == 0)) return -EINVAL;
      f.timeoutSec = sec;
      f.timeoutUsec = usec;
      return 0;
    }
    default:
      return -ENOTTY;
  }
}

long PpdevBox::Read(int handle, std::span<uint8_t> into) {
  (void)into;
  File* f = Find(handle);
  if (f == nullptr) return -EBADF;
  return f->claimed ? -EIO : -EINVAL;
}

long PpdevBox::Write(int handle, std::span<const uint8_t> from) {
  (void)from;
  File* f = Find(handle);
  if (f == nullptr) return -EBADF;
  return f->claimed ? -EIO : -EINVAL;
}

}  // namespace qz::box
