// SPDX-License-Identifier: GPL-2.0-or-later
// The records read back as the engine's events: a failing step comes back
// with what it read, so that its suspects and the evidence window follow
// from the record as they did from the run; the start record's device.
#include "report/record_events.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "report/report.h"
#include "selftest/evidence.h"

namespace qz {
namespace {

struct Caught : SelfTestEvents {
  std::vector<StepEnd> steps;
  int passes = 0;
  void StepEnded(const StepEnd& end) override { steps.push_back(end); }
  void PassEnded(uint32_t, StepOutcome) override { ++passes; }
};

TEST(RecordEvents, AFailingStepComesBackWithWhatItReadToEveryObserver) {
  StepEnd bad;
  bad.pass = 1;
  bad.step = 3;
  bad.outcome = StepOutcome::Bad;
  bad.pin = 20;
  bad.evidence.Record(StepEvidence::Check::Grounded, 20, 0xE4, 0x00, 0x0C, "ground driver");
  ASSERT_EQ(SuspectPins(bad.evidence).size(), 2u);
  Caught first, second;
  RecordEvents events({&first, &second}, nullptr);
  ReportSource source;
  source.backend = "sim";
  const RecordHead head{"2026-01-01T00:00:00.000Z", "r1"};
  events.Take(StartRecord(head, source, 0x378, 1, SelfTestMode::Single, "/dev/parport0"));
  EXPECT_EQ(events.device(), "/dev/parport0");
  events.Take(StepRecord(head, bad));
  events.Take(PassRecord(head, 1, StepOutcome::Bad, 1.0));
  for (const Caught* c : {&first, &second}) {
    ASSERT_EQ(c->steps.size(), 1u);
    const StepEvidence& e = c->steps[0].evidence;
    EXPECT_TRUE(e.Known());
    EXPECT_EQ(e.reg, 0xE4);
    EXPECT_EQ(e.expected, 0x00);
    EXPECT_EQ(e.read, 0x0C);
    EXPECT_EQ(SuspectPins(e), SuspectPins(bad.evidence));
    EXPECT_EQ(c->passes, 1);
  }
  // A step that passed has nothing to show.
  StepEnd ok;
  ok.pass = 2;
  ok.step = 1;
  events.Take(StepRecord(head, ok));
  EXPECT_FALSE(first.steps.back().evidence.Known());
}

}  // namespace
}  // namespace qz
