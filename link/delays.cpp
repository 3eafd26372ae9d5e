// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/delays.h"

#include "link/timing_watch.h"
#include "platform/host/clock.h"
#include "platform/host/speaker.h"
#include "platform/ports/trace.h"

namespace qz {

namespace {

// The polling passes of one run of the delay loop.
uint64_t LoopPasses(uint16_t c) { return static_cast<uint16_t>(c - 1); }

}  // namespace

// One run of the delay loop: c - 1 polling passes, each the time of a pass of
// the calibration's counting loop. The loop ignores what its passes read, so
// the clock counts them at once.
void Link::DelayLoop(uint16_t c) { clock_->RunPasses(LoopPasses(c)); }

int Link::CalibrateDelays() {
  Clock& clock = *clock_;
  const uint32_t first = clock.PollTick();
  uint32_t now = first;
  while (now == first) now = clock.PollTick();
  savedTick = now;

  uint32_t count = 0;
  while (clock.PollTick() == savedTick) {
    if (++count == 65536) {
      clock.Settle();
      return 1;
    }
  }
  clock.Settle();

  const uint32_t u = (count + 1) / 50;
  if (u == 0) return 0;
  Delays.unit1 = static_cast<uint16_t>(u);
  Delays.unit50 = static_cast<uint16_t>(u * 50);
  Delays.unit40 = static_cast<uint16_t>(u * 40);
  Delays.unit30 = static_cast<uint16_t>(u * 30);
  Delays.unit20 = static_cast<uint16_t>(u * 20);
  Delays.unit10 = static_cast<uint16_t>(u * 10);
  Delays.unit5 = static_cast<uint16_t>(u * 5);
  Delays.unit4 = static_cast<uint16_t>(u * 4);
  Delays.unit3 = static_cast<uint16_t>(u * 3);
  Delays.unit2 = static_cast<uint16_t>(u * 2);

  struct Divided {
    uint16_t* entry;
    uint32_t divisor;
    uint32_t plus;
  };
  const Divided divided[] = {{&Delays.half, 2, 0},       {&Delays.fifth, 5, 0},     {&Delays.tenth, 10, 1},
                             {&Delays.twentieth, 20, 0}, {&Delays.fiftieth, 50, 0}, {&Delays.hundredth, 100, 0}};
  for (const Divided& d : divided) {
    const uint32_t q = u / d.divisor;
    if (q == 0) return 0;
    *d.entry = static_cast<uint16_t>(q + d.plus);
  }
  return 0;
}

void Link::DelayUnits(int16_t n) {
  if (n <= 0) return;
  if (Trace* t = trace_) t->Delay(n);
  NoteWaitBegin();
  clock_->RunPasses(static_cast<uint64_t>(n) * LoopPasses(Delays.unit1));  // n runs of the 1-unit loop
  clock_->Settle();
  NoteWaitEnd(static_cast<uint64_t>(n) * LoopPasses(Delays.unit1));
}

void Link::DelayLong() {
  if (Trace* t = trace_) t->DelayLong();
  NoteWaitBegin();
  DelayLoop(Delays.unit50);
  clock_->Settle();
  NoteWaitEnd(LoopPasses(Delays.unit50));
}

void Link::DelayShort() {
  if (Trace* t = trace_) t->DelayShort();
  NoteWaitBegin();
  DelayLoop(Delays.twentieth);
  clock_->Settle();
  NoteWaitEnd(LoopPasses(Delays.twentieth));
}

void Link::PlayTone(uint16_t n) {
  // The timer divisor for tone number n: 11932801 / n, of which the timer takes 16 bits.
  const int32_t divisor = n == 0 ? 0 : 11932801 / static_cast<int32_t>(n);
  const auto timer = static_cast<uint16_t>(divisor & 0xFFFF);
  if (Trace* t = trace_) t->Tone(timer);
  speaker_->ToneOn(timer);
  DelayUnits(kToneUnits);
  speaker_->ToneOff();
}

}  // namespace qz
