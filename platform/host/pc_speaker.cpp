// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/pc_speaker.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host/signals.h"

namespace qz {

namespace {

// Sounds tones through an evdev input device if one reports tone support, else through a virtual
// console's KIOCSOUND. The constructor picks the device once; ToneOn, ToneOff and the clean-up
// hook then all go through SoundOn, with divisor 0 meaning off. The hook cannot reach the object,
// so the constructor copies descriptor and kind into two atomics, and the destructor withdraws the
// descriptor before closing it.
constexpr uint32_t kTimerHz = 1193182;

// The open speaker for the clean-up hook, which silences it on every way out.
std::atomic<int> hookFd{-1};
std::atomic<int> hookKind{0};

// Async-signal-safe: a write(2) or an ioctl(2) on an open descriptor.
void SoundOn(int fd, PcSpeaker::Kind kind, uint16_t divisor) {
  if (fd < 0) return;
  if (kind == PcSpeaker::Kind::InputEvent) {
    input_event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = EV_SND;
    ev.code = SND_TONE;
    // The input event carries hertz, while KIOCSOUND below takes the divisor itself; 0 stays 0 in
    // both.
    ev.value = ToneHz(divisor);
    const ssize_t n = ::write(fd, &ev, sizeof ev);
    (void)n;
  } else if (kind == PcSpeaker::Kind::Console) {
    ::ioctl(fd, KIOCSOUND, static_cast<unsigned long>(divisor));
  }
}

void SilenceHook() {
  // The write or ioctl may change errno, which the code interrupted by the hook may still have to
  // read.
  const int saved = errno;
  SoundOn(hookFd.load(), static_cast<PcSpeaker::Kind>(hookKind.load()), 0);
  errno = saved;
}

bool CanTone(int fd) {
  unsigned char bits[SND_MAX / 8 + 1];
  std::memset(bits, 0, sizeof bits);
  if (::ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), bits) < 0) return false;
  // One bit per sound code: SND_TONE is 2, so byte 0 is tested with mask 4.
  return (bits[SND_TONE / 8] & (1u << (SND_TONE % 8))) != 0;
}

int OpenToneDevice(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (CanTone(fd)) return fd;
  ::close(fd);
  return -1;
}

int FindInputSpeaker() {
  const int fd = OpenToneDevice("/dev/input/by-path/platform-pcspkr-event-spkr");
  if (fd >= 0) return fd;
  DIR* dir = ::opendir("/dev/input");
  if (dir == nullptr) return -1;
  int found = -1;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
    found = OpenToneDevice(("/dev/input/" + std::string(entry->d_name)).c_str());
    if (found >= 0) break;
  }
  ::closedir(dir);
  return found;
}

// A virtual console sounds the speaker itself; turning the sound off is the
// test of whether the terminal is one.
int FindConsoleSpeaker() {
  for (const char* path : {"/dev/tty0", "/dev/tty"}) {
    const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::ioctl(fd, KIOCSOUND, 0UL) == 0) return fd;
    ::close(fd);
  }
  return -1;
}

}  // namespace

// Adding half the divisor rounds to nearest: 2712 gives 1194538 / 2712 = 440, where plain division
// would give 439.
int ToneHz(uint16_t divisor) { return divisor == 0 ? 0 : static_cast<int>((kTimerHz + divisor / 2) / divisor); }

PcSpeaker::PcSpeaker() {
  fd_ = FindInputSpeaker();
  if (fd_ >= 0) {
    kind_ = Kind::InputEvent;
  } else {
    fd_ = FindConsoleSpeaker();
    if (fd_ >= 0) kind_ = Kind::Console;
  }
  if (kind_ == Kind::Silent) return;
  // Kind before descriptor: while hookFd is -1 the hook does nothing, so it never pairs a live
  // descriptor with a stale kind.
  hookKind.store(static_cast<int>(kind_));
  hookFd.store(fd_);
  ArmCleanupHook(SilenceHook);
}

PcSpeaker::~PcSpeaker() {
  if (fd_ < 0) return;
  ToneOff();
  // Cleared only if the hook still holds this descriptor, so another speaker's stays. A failed
  // exchange overwrites its first argument, hence the copy of fd_.
  int expected = fd_;
  hookFd.compare_exchange_strong(expected, -1);
  ::close(fd_);
}

void PcSpeaker::ToneOn(uint16_t divisor) { SoundOn(fd_, kind_, divisor); }

void PcSpeaker::ToneOff() { SoundOn(fd_, kind_, 0); }

}  // namespace qz
