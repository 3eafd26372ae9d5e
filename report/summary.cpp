// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontends/batch_front_end.h"
#include "platform/host/quote.h"
#include "report/report.h"
#include "report/schema.h"
#include "selftest/pin_picture.h"
#include "selftest/sequence.h"

namespace qz {

namespace {

// The field that tells apart the runs of one file written at the same time.
constexpr std::string_view kRunIdField = "run";
// Texts from a record are shown at most this long; a reason, a line of its own, longer.
constexpr size_t kMaxShown = 80;
constexpr size_t kMaxReasonShown = 400;
// A run holds at most this many passes whose pass record it has not read;
// past it the lowest is counted as it stands.
constexpr size_t kMaxOpenPasses = 1024;

// The length of the UTF-8 sequence at s[i] that is a printable character
// (no C1 control, no bidirectional control), or 0.
size_t PrintableUtf8(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n = 0;
  uint32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000) || (cp >= 0x80 && cp < 0xA0)) return 0;
  if (IsBidiControl(cp)) return 0;  // it would reorder the line on screen
  return n;
}

// A text from a report as the summary shows it: control characters and
// broken UTF-8 as '?', so that nothing in a file can steer the terminal.
std::string Shown(std::string_view s, size_t most = kMaxShown) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < s.size() && chars < most; ++chars) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += s[i++];
    } else if (const size_t n = c >= 0x80 ? PrintableUtf8(s, i) : 0; n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += '?';
      ++i;
    }
  }
  if (chars == most && out.size() < s.size()) out += "...";
  return out;
}

std::string Text(const JsonValue* v) {
  return v != nullptr && v->kind == JsonValue::Kind::String ? Shown(v->text) : std::string();
}
std::string Text(const JsonRecord& r, std::string_view name) { return Text(r.Find(name)); }

// A whole number within [low, high]; nothing for anything else.
std::optional<int64_t> Whole(const JsonValue* v, int64_t low, int64_t high) {
  if (v == nullptr || v->kind != JsonValue::Kind::Number) return std::nullopt;
  const double d = v->number;
  if (!(d >= static_cast<double>(low) && d <= static_cast<double>(high)) || std::floor(d) != d) return std::nullopt;
  return static_cast<int64_t>(d);
}

// A register or its value: a number 0-255, or a text "0xE2" as a hex byte; -1 for anything else.
int Byte(const JsonValue* v) {
  if (v != nullptr && v->kind == JsonValue::Kind::String) {
    const std::string_view t = v->text;
    if (t.size() < 3 || t.size() > 4 || t[0] != '0' || (t[1] != 'x' && t[1] != 'X')) return -1;
    int value = 0;
    for (size_t i = 2; i < t.size(); ++i) {
      const char c = t[i];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return -1;
      value = value * 16 + d;
    }
    return value;
  }
  return static_cast<int>(Whole(v, 0, 255).value_or(-1));
}

// A field that is there and not null.
bool Given(const JsonValue* v) { return v != nullptr && v->kind != JsonValue::Kind::Null; }

// The most seconds a run or a pass can take: ten years. A figure past it is
// a damaged record, not a time to show.
constexpr double kMaxSeconds = 10 * 366 * 86400.0;
// The longest time slice a start record may name.
constexpr int64_t kMaxSliceUs = 1000000;
// The evidence of a failing step, each a byte.
constexpr const char* kEvidenceFields[] = {"'register'", "'expected'", "'read'"};

// Seconds from 0 to kMaxSeconds; nothing for anything else.
std::optional<double> Seconds(const JsonValue* v) {
  if (v == nullptr || v->kind != JsonValue::Kind::Number || !(v->number >= 0 && v->number <= kMaxSeconds)) {
    return std::nullopt;
  }
  return v->number;
}

// An array of pins, each a whole number 1-kSocketPins.
bool Pins(const JsonValue* v) {
  if (v->kind != JsonValue::Kind::Array || !v->numbersOnly) return false;
  return std::all_of(v->numbers.begin(), v->numbers.end(),
                     [](double d) { return d >= 1 && d <= kSocketPins && std::floor(d) == d; });
}

enum class PassResult { Unfinished, Ok, Bad, Void };

// The worse of two results: a failure outweighs a void pass, which outweighs a passing one.
PassResult Worse(PassResult a, PassResult b) {
  auto rank = [](PassResult x) {
    return x == PassResult::Bad ? 3 : x == PassResult::Void ? 2 : x == PassResult::Ok ? 1 : 0;
  };
  return rank(b) > rank(a) ? b : a;
}

std::optional<PassResult> ResultOf(const JsonRecord& r) {
  const JsonValue* v = r.Find("result");
  if (v == nullptr || v->kind != JsonValue::Kind::String) return std::nullopt;
  const std::optional<StepOutcome> outcome = schema::ValueOf(schema::kStepResults, v->text);
  if (!outcome) return std::nullopt;
  switch (*outcome) {
    case StepOutcome::Ok:
      return PassResult::Ok;
    case StepOutcome::Bad:
      return PassResult::Bad;
    case StepOutcome::Void:
      return PassResult::Void;
    case StepOutcome::Lost:
      return PassResult::Unfinished;  // the box stopped answering: the pass says nothing, charges no pin
  }
  return std::nullopt;
}

// A later failure by the time its record gives; in the order read when a
// time is missing or the same.
bool Later(const FailureRecord& a, const FailureRecord& b) {
  if (a.time.empty() || b.time.empty()) return true;
  return a.time >= b.time;
}

// Adds a tally into a larger one (a run's into a box's or the total);
// `run` numbers the run in the larger one.
void AddTally(Tally& t, const Tally& run, uint64_t runNumber) {
  t.passes += run.passes;
  t.ok += run.ok;
  t.bad += run.bad;
  t.voids += run.voids;
  t.unfinished += run.unfinished;
  t.failures += run.failures;
  for (int s = 1; s <= kSelfTestSteps; ++s) {
    t.stepFailures[s] += run.stepFailures[s];
    if (t.stepNames[s].empty()) t.stepNames[s] = run.stepNames[s];
  }
  for (int pin = 1; pin <= kSocketPins; ++pin) {
    t.charged[pin] += run.charged[pin];
    t.suspected[pin] += run.suspected[pin];
    t.blamed[pin] += run.blamed[pin];
  }
  if (run.first && (!t.first || !Later(*run.first, *t.first))) {
    t.first = run.first;
    t.firstRun = runNumber;
  }
  if (run.last && (!t.last || Later(*run.last, *t.last))) {
    t.last = run.last;
    t.lastRun = runNumber;
  }
  if (run.stretch > t.stretch) {
    t.stretch = run.stretch;
    t.stretchFrom = run.stretchFrom;
    t.stretchTo = run.stretchTo;
    t.stretchRun = runNumber;
  }
}

}  // namespace

void FailurePlot::Reach(uint32_t pass) {
  lastPass = std::max(lastPass, pass);
  // Wider stretches until the pass falls in the last one: two bins become one.
  while (static_cast<uint64_t>(lastPass) > static_cast<uint64_t>(binPasses) * kPlotBins) {
    for (auto& [pin, bins] : pins) {
      for (size_t i = 0; i < kPlotBins / 2; ++i) bins[i] = bins[2 * i] + bins[2 * i + 1];
      std::fill(bins.begin() + kPlotBins / 2, bins.end(), 0);
    }
    binPasses *= 2;
  }
}

void FailurePlot::Add(uint32_t pass, int pin) {
  if (pass == 0 || pin < 1 || pin > kSocketPins) return;
  Reach(pass);
  pins.try_emplace(pin).first->second[(pass - 1) / binPasses] += 1;
}

std::string RunSummary::Box() const {
  if (!label.empty()) return label;
  if (!device.empty()) return device + (host.empty() ? "" : " on " + host);
  return "";
}

void ReportLines::Add(const ReportLines& more) {
  records += more.records;
  notRead += more.notRead;
  for (const LineNotRead& l : more.notReadFirst) {
    if (notReadFirst.size() < kLinesNamed) notReadFirst.push_back(l);
  }
}

// A run whose end record is still to come.
struct ReportReader::OpenRun {
  RunSummary run;
  uint64_t order = 0;                     // in the order the runs started
  std::map<uint32_t, PassResult> passes;  // the passes whose pass record is still to come
  uint64_t stretch = 0;                   // the passes without a failure up to now
  uint32_t stretchFrom = 0;

  // A pass whose result is known, counted.
  void Count(uint32_t pass, PassResult result) {
    Tally& t = run.tally;
    ++t.passes;
    run.plot.Reach(pass);
    switch (result) {
      case PassResult::Ok:
        ++t.ok;
        if (stretch++ == 0) stretchFrom = pass;
        if (stretch > t.stretch) {
          t.stretch = stretch;
          t.stretchFrom = stretchFrom;
          t.stretchTo = pass;
        }
        break;
      case PassResult::Bad:
        ++t.bad;
        stretch = 0;
        break;
      case PassResult::Void:
        ++t.voids;  // says nothing: neither ends nor lengthens a stretch
        break;
      case PassResult::Unfinished:
        ++t.unfinished;
        break;
    }
  }
  // The passes still open, in their order, as they stand.
  void CountOpen() {
    for (const auto& [pass, result] : passes) Count(pass, result);
    passes.clear();
  }
  PassResult& Open(uint32_t pass) {
    if (passes.size() >= kMaxOpenPasses && passes.find(pass) == passes.end()) {
      Count(passes.begin()->first, passes.begin()->second);
      passes.erase(passes.begin());
    }
    return passes.try_emplace(pass, PassResult::Unfinished).first->second;
  }
};

ReportReader::ReportReader(std::string_view name, RunDone done)
    : name_(Shown(name, std::string::npos)), done_(std::move(done)) {}

ReportReader::~ReportReader() = default;

void ReportReader::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
    const size_t end = nl == nullptr ? bytes.size() : static_cast<size_t>(static_cast<const char*>(nl) - bytes.data());
    const std::string_view piece = bytes.substr(0, end);
    if (nl == nullptr) {
      // The line goes on in the next piece.
      if (!skipping_ && carry_.size() + piece.size() > kMaxLineBytes) {
        skipping_ = true;
        carry_.clear();
      }
      if (!skipping_) carry_.append(piece);
      return;
    }
    ++lineNo_;
    if (skipping_ || carry_.size() + piece.size() > kMaxLineBytes) {
      where_.clear();
      NotRead("not a record: a line longer than 1 MiB");
      skipping_ = false;
      carry_.clear();
    } else if (carry_.empty()) {
      Line(piece);
    } else {
      carry_.append(piece);
      Line(carry_);
      carry_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

void ReportReader::Finish() {
  if (skipping_ || !carry_.empty()) {
    ++lineNo_;
    if (skipping_) {
      where_.clear();
      NotRead("not a record: a line longer than 1 MiB");
    } else {
      Line(carry_);
    }
    carry_.clear();
    skipping_ = false;
  }
  std::vector<std::unique_ptr<OpenRun>> open;
  if (anonymous_) open.push_back(std::move(anonymous_));
  for (auto& [id, run] : byId_) open.push_back(std::move(run));
  byId_.clear();
  std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
  for (auto& run : open) Done(*run);
}

const std::string& ReportReader::Where() {
  if (where_.empty()) where_ = name_ + ":" + std::to_string(lineNo_);
  return where_;
}

void ReportReader::NotRead(std::string why) {
  ++lines_.notRead;
  if (lines_.notReadFirst.size() < kLinesNamed) lines_.notReadFirst.push_back({Where(), std::move(why)});
}

void ReportReader::Line(std::string_view line) {
  where_.clear();
  size_t first = 0;
  while (first < line.size() && (line[first] == ' ' || line[first] == '\t' || line[first] == '\r')) ++first;
  if (first == line.size()) return;
  std::string error;
  if (!ParseJsonRecord(line, &record_, &error)) {
    // A line torn by a full disk or a crash, with the next run's record
    // written on after it: that record is still read.
    const size_t glued = line.rfind("{\"event\":");
    if (glued == std::string_view::npos || glued == 0 || !ParseJsonRecord(line.substr(glued), &record_, nullptr)) {
      NotRead("not a record: " + error);
      return;
    }
    NotRead("a torn line; the record written on after it is read");
    line = line.substr(glued);
  }
  const JsonRecord& r = record_;
  const JsonValue* event = r.Find("event");
  if (event == nullptr || event->kind != JsonValue::Kind::String) {
    NotRead("not a record: no event");
    return;
  }
  // The id as it stands: two ids are one only when every byte is the same.
  std::string id;
  if (const JsonValue* v = r.Find(kRunIdField); v != nullptr && v->kind != JsonValue::Kind::Null) {
    if (v->kind == JsonValue::Kind::String) {
      id = std::string(v->text);
    } else if (const auto n = Whole(v, -(int64_t{1} << 53), int64_t{1} << 53)) {
      id = std::to_string(*n);
    }
    if (id.empty()) {
      NotRead("a run id that is neither a text nor a whole number");
      return;
    }
  }
  const std::string_view e = event->text;
  if (e == "start") {
    Start(r, id, line);
    return;
  }
  if (e == schema::kProbeEvent) return;  // a probe is no run, and no line to complain of
  // What a --diagnose run adds after its end record tells nothing the sums count.
  if (e == schema::kDiagnosisEvent) {
    ++lines_.records;
    return;
  }
  if (e != "step" && e != "pass" && e != "end") {
    NotRead("an event this reader does not know ('" + Shown(e) + "')");
    return;
  }
  const std::string what = (e == "end" ? "an " : "a ") + std::string(e) + " record";
  OpenRun* run = RunOf(id);
  if (run == nullptr) {
    const bool ended = id.empty() ? anonymousEnded_ : endedIds_.count(id) > 0;
    if (ended) {
      NotRead(what + " after the end record of its run");
    } else {
      NotRead(what + " outside any run (no start record before it" + (id.empty() ? "" : " with its id") + ")");
    }
    return;
  }
  bool taken = false;
  if (e == "step") {
    taken = Step(r, *run);
  } else if (e == "pass") {
    taken = Pass(r, *run);
  } else {
    taken = End(r, *run);
  }
  if (!taken) return;
  ++run->run.records;
  ++lines_.records;
  if (const JsonValue* t = r.Find("time"); t != nullptr && t->kind == JsonValue::Kind::String && !t->text.empty()) {
    run->run.lastTime = Shown(t->text);
  }
  run->run.lastWhere = Where();
  if (e == "end") {
    if (id.empty()) {
      anonymousEnded_ = true;
      std::unique_ptr<OpenRun> done = std::move(anonymous_);
      Done(*done);
    } else {
      endedIds_.insert(id);
      auto it = byId_.find(id);
      std::unique_ptr<OpenRun> done = std::move(it->second);
      byId_.erase(it);
      Done(*done);
    }
  }
}

ReportReader::OpenRun* ReportReader::RunOf(const std::string& id) {
  if (id.empty()) return anonymous_.get();
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second.get();
}

void ReportReader::Start(const JsonRecord& r, const std::string& id, std::string_view line) {
  int schema = 1;
  if (const JsonValue* v = r.Find("schema")) {
    const auto n = Whole(v, 1, 1000000);
    if (!n) {
      NotRead("a start record whose schema is not a whole number from 1");
      return;
    }
    schema = static_cast<int>(*n);
  }
  const JsonValue* slice = r.Find("slice_us");
  const JsonValue* variant = r.Find("variant");
  const auto sliceUs = Whole(slice, 0, kMaxSliceUs);
  const auto variantNumber = Whole(variant, 0, 255);
  if ((Given(slice) && !sliceUs) || (Given(variant) && !variantNumber)) {
    NotRead(std::string("a start record without a valid ") + (Given(slice) && !sliceUs ? "'slice_us'" : "'variant'"));
    return;
  }
  auto open = std::make_unique<OpenRun>();
  open->order = started_++;
  RunSummary& run = open->run;
  run.where = Where();
  run.id = Shown(id);
  // A run without an id is told apart by its whole start record (its time to the millisecond).
  run.key = id.empty() ? "start " + std::string(line) : "id " + id;
  run.schema = schema;
  for (const JsonField& f : r.Fields()) {
    const std::string_view n = f.name;
    std::string* text = n == "time"       ? &run.time
                        : n == "version"  ? &run.version
                        : n == "backend"  ? &run.backend
                        : n == "address"  ? &run.address
                        : n == "mode"     ? &run.mode
                        : n == "priority" ? &run.priority
                        : n == "label"    ? &run.label
                        : n == "host"     ? &run.host
                        : n == "device"   ? &run.device
                                          : nullptr;
    if (text != nullptr) *text = Text(&f.value);
  }
  run.lastTime = run.time;
  run.lastWhere = run.where;
  if (sliceUs) run.sliceUs = static_cast<long>(*sliceUs);
  if (variantNumber) run.variant = static_cast<int>(*variantNumber);
  // "meta":{KEY:TEXT,...}: an object of its own, read as a record; what is no text is passed by.
  if (const JsonValue* m = r.Find("meta"); m != nullptr && m->kind == JsonValue::Kind::Object) {
    if (const std::optional<JsonRecord> meta = ParseJsonRecord(m->text, nullptr)) {
      for (const JsonField& f : meta->Fields()) {
        if (f.value.kind == JsonValue::Kind::String) run.meta[Shown(f.name)] = Text(&f.value);
      }
    }
  }
  run.records = 1;
  ++lines_.records;
  // The run open under the same id (or without one) can take no more records: it was cut short.
  std::unique_ptr<OpenRun>& slot = id.empty() ? anonymous_ : byId_[id];
  if (slot) Done(*slot);
  slot = std::move(open);
  if (id.empty()) {
    anonymousEnded_ = false;
  } else {
    endedIds_.erase(id);
  }
}

void ReportReader::Done(OpenRun& open) {
  open.CountOpen();
  done_(std::move(open.run));
}

bool ReportReader::Step(const JsonRecord& r, OpenRun& open) {
  const auto pass = Whole(r.Find("pass"), 1, UINT32_MAX);
  const auto step = Whole(r.Find("step"), 1, kSelfTestSteps);
  const auto result = ResultOf(r);
  const JsonValue* pinField = r.Find("pin");
  const auto pin = Whole(pinField, 1, kSocketPins);
  const bool pinNull = pinField == nullptr || pinField->kind == JsonValue::Kind::Null;
  const JsonValue* evidence[] = {r.Find("register"), r.Find("expected"), r.Find("read")};
  const char* badEvidence = nullptr;
  for (size_t i = 0; i < std::size(evidence) && badEvidence == nullptr; ++i) {
    if (Given(evidence[i]) && Byte(evidence[i]) < 0) badEvidence = kEvidenceFields[i];
  }
  const JsonValue* suspects = r.Find("suspects");
  if (badEvidence == nullptr && Given(suspects) && !Pins(suspects)) badEvidence = "'suspects'";
  if (!pass || !step || !result || (!pin && !pinNull) || badEvidence != nullptr) {
    NotRead(std::string("a step record without a valid ") + (!pass              ? "'pass'"
                                                             : !step            ? "'step'"
                                                             : !result          ? "'result'"
                                                             : !pin && !pinNull ? "'pin'"
                                                                                : badEvidence));
    return false;
  }
  RunSummary& run = open.run;
  Tally& t = run.tally;
  PassResult& p = open.Open(static_cast<uint32_t>(*pass));
  const auto s = static_cast<int>(*step);
  if (t.stepNames[s].empty()) t.stepNames[s] = Text(r, "name");
  if (*result == PassResult::Ok) return true;
  p = Worse(p, *result);
  if (*result != PassResult::Bad) return true;

  FailureRecord f;
  f.where = Where();
  f.time = Text(r, "time");
  f.pass = static_cast<uint32_t>(*pass);
  f.step = s;
  f.name = t.stepNames[s];
  f.pin = pin ? static_cast<int>(*pin) : 0;
  if (Given(suspects)) {
    for (const double d : suspects->numbers) {
      const int n = static_cast<int>(d);
      if (std::find(f.suspects.begin(), f.suspects.end(), n) == f.suspects.end()) f.suspects.push_back(n);
    }
  }
  f.reg = Byte(evidence[0]);
  f.expected = Byte(evidence[1]);
  f.read = Byte(evidence[2]);

  ++t.failures;
  ++t.stepFailures[s];
  if (f.pin != 0) ++t.charged[f.pin];
  for (const int suspect : f.suspects) {
    ++t.suspected[suspect];
    ++t.blamed[suspect];
    run.plot.Add(f.pass, suspect);
  }
  if (f.suspects.empty() && f.pin != 0) {
    ++t.blamed[f.pin];
    run.plot.Add(f.pass, f.pin);
  }
  if (!t.first) t.first = f;
  t.last = std::move(f);
  return true;
}

bool ReportReader::Pass(const JsonRecord& r, OpenRun& open) {
  const auto pass = Whole(r.Find("pass"), 1, UINT32_MAX);
  const auto result = ResultOf(r);
  const JsonValue* seconds = r.Find("seconds");
  const bool badSeconds = Given(seconds) && !Seconds(seconds);
  if (!pass || !result || badSeconds) {
    NotRead(std::string("a pass record without a valid ") + (!pass ? "'pass'" : !result ? "'result'" : "'seconds'"));
    return false;
  }
  const auto n = static_cast<uint32_t>(*pass);
  PassResult worst = *result;
  if (const auto it = open.passes.find(n); it != open.passes.end()) {
    worst = Worse(it->second, worst);
    open.passes.erase(it);
  }
  open.Count(n, worst);
  return true;
}

bool ReportReader::End(const JsonRecord& r, OpenRun& open) {
  const std::string result = Text(r, "result");
  const JsonValue* seconds = r.Find("seconds");
  const JsonValue* passes = r.Find("passes");
  const std::optional<double> s = Seconds(seconds);
  const char* bad = result.empty()                                   ? "'result'"
                    : Given(seconds) && !s                           ? "'seconds'"
                    : Given(passes) && !Whole(passes, 0, UINT32_MAX) ? "'passes'"
                                                                     : nullptr;
  if (bad != nullptr) {
    NotRead(std::string("an end record without a valid ") + bad);
    return false;
  }
  RunSummary& run = open.run;
  run.ended = true;
  run.endResult = result;
  run.endTime = Text(r, "time");
  if (s) run.endSeconds = *s;
  if (const JsonValue* why = r.Find("reason");
      run.NotTested() && why != nullptr && why->kind == JsonValue::Kind::String) {
    run.reason = Shown(why->text, kMaxReasonShown);
  }
  return true;
}

int SummaryTotals::Status() const {
  if (total.runs == 0) return 1;
  return passed == total.runs ? 0 : 1;
}

void SummaryCollector::Add(const RunSummary& run) {
  const auto [it, added] = seen_.try_emplace(run.key, run.where);
  if (!added) {
    ++totals_.leftOut;
    if (totals_.leftOutFirst.size() < kLinesNamed) totals_.leftOutFirst.push_back({run.id, run.where, it->second});
    return;
  }
  Tally& total = totals_.total;
  const uint64_t number = ++total.runs;
  if (!run.ended) ++total.cutShort;
  if (run.Lost()) ++total.lostRuns;
  if (run.Passed()) ++totals_.passed;
  AddTally(total, run.tally, number);
  const std::string box = run.Box();
  const auto [b, newBox] = boxIndex_.try_emplace(box, totals_.boxes.size());
  if (newBox) totals_.boxes.push_back({box, {}});
  Tally& boxTally = totals_.boxes[b->second].tally;
  ++boxTally.runs;
  if (!run.ended) ++boxTally.cutShort;
  if (run.Lost()) ++boxTally.lostRuns;
  AddTally(boxTally, run.tally, number);
  if (run.NotTested()) {
    for (Tally* t : {&total, &boxTally}) {
      if (t->notTested++ == 0) t->notTestedWhy = run.NotTestedWhy();
    }
  }
  for (SummaryOutput* out : outputs_) out->Run(run, number);
}

void SummaryCollector::AddFile(const ReportLines& lines) {
  ++totals_.files;
  totals_.lines.Add(lines);
}

void SummaryCollector::FileNotRead() { ++totals_.filesNotRead; }

void SummaryCollector::Flush() {
  for (SummaryOutput* out : outputs_) out->Flush();
}

const SummaryTotals& SummaryCollector::Finish() {
  for (SummaryOutput* out : outputs_) out->End(totals_);
  return totals_;
}

ReportRuns ReadReports(const std::vector<ReportText>& reports) {
  ReportRuns out;
  out.files = reports.size();
  for (const ReportText& report : reports) {
    ReportReader reader(report.name, [&](RunSummary&& run) { out.runs.push_back(std::move(run)); });
    reader.Feed(report.text);
    reader.Finish();
    out.lines.Add(reader.Lines());
  }
  return out;
}

std::string SummaryText(const ReportRuns& runs, SummaryFormat format) {
  std::string text;
  const auto output = MakeSummaryOutput(format, [&](std::string_view s) { text.append(s); });
  SummaryCollector collector({output.get()});
  for (const RunSummary& run : runs.runs) collector.Add(run);
  ReportLines lines = runs.lines;
  for (size_t i = 0; i < runs.files; ++i) collector.AddFile(i == 0 ? lines : ReportLines{});
  collector.Finish();
  return text;
}

}  // namespace qz
