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
void ShownInto(std::string& out, std::string_view s, size_t most = kMaxShown) {
  out.clear();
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
}

std::string Shown(std::string_view s, size_t most = kMaxShown) {
  std::string out;
  ShownInto(out, s, most);
  return out;
}

// The number of an id of NewRunId's form, 16 lower-case hex digits; nothing for any other.
std::optional<uint64_t> RunIdNumber(std::string_view id) {
  if (id.size() != 16) return std::nullopt;
  uint64_t n = 0;
  for (const char c : id) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    n = n << 4 | static_cast<uint64_t>(d);
  }
  return n;
}

void TextInto(std::string& out, const JsonValue* v) {
  if (v != nullptr && v->kind == JsonValue::Kind::String) {
    ShownInto(out, v->text);
  } else {
    out.clear();
  }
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
  for (const auto& [text, runs] : run.diagnoses) t.diagnoses[text] += runs;
  for (int pin = 1; pin <= kSocketPins; ++pin) t.diagnosed[pin] += run.diagnosed[pin];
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
  std::string box;
  BoxInto(box);
  return box;
}

void RunSummary::Reset() {
  RunSummary fresh;
  // The texts every run has keep their room; every other field is the new run's.
  for (std::string RunSummary::*text : {&RunSummary::where, &RunSummary::id, &RunSummary::time, &RunSummary::endTime,
                                        &RunSummary::lastTime, &RunSummary::lastWhere}) {
    (fresh.*text).swap(this->*text);
    (fresh.*text).clear();
  }
  fresh.rendered.swap(rendered);
  for (std::string& text : fresh.rendered) text.clear();
  *this = std::move(fresh);
}

void RunSummary::BoxInto(std::string& box) const {
  box.clear();
  if (!label.empty()) {
    box = label;
  } else if (!device.empty()) {
    box = device;
    if (!host.empty()) box.append(" on ").append(host);
  }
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
  uint64_t order = 0;     // in the order the runs started
  uint64_t lastLine = 0;  // the line of its last record
  std::string lastTime;   // the time its last record gives, as it stands; empty when none gives one
  // The passes whose pass record is still to come, by pass, lowest first: a flat
  // list, as a run holds one or two open at a time.
  std::vector<std::pair<uint32_t, PassResult>> passes;
  uint64_t stretch = 0;  // the passes without a failure up to now
  uint32_t stretchFrom = 0;

  // As a new one, the room of its list of passes and its time kept.
  void Reuse() {
    OpenRun fresh;
    fresh.passes.swap(passes);
    fresh.passes.clear();
    fresh.lastTime.swap(lastTime);
    fresh.lastTime.clear();
    *this = std::move(fresh);
  }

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
  auto Find(uint32_t pass) {
    return std::lower_bound(passes.begin(), passes.end(), pass, [](const auto& p, uint32_t n) { return p.first < n; });
  }
  PassResult& Open(uint32_t pass) {
    if (!passes.empty() && passes.back().first == pass) return passes.back().second;
    auto it = Find(pass);
    if (it != passes.end() && it->first == pass) return it->second;
    if (passes.size() >= kMaxOpenPasses) {
      Count(passes.front().first, passes.front().second);
      passes.erase(passes.begin());
      it = Find(pass);
    }
    return passes.insert(it, {pass, PassResult::Unfinished})->second;
  }
};

// The ids of a file's runs that ended: those of NewRunId's form as their
// numbers in a flat table (8 bytes a run), any other whole.
struct ReportReader::EndedIds {
  NumberTable<NoValue> numbers;
  std::unordered_set<std::string> texts;

  bool Has(const std::string& id) {
    const auto n = RunIdNumber(id);
    return n ? numbers.Find(*n) != nullptr : texts.count(id) > 0;
  }
  void Add(const std::string& id) {
    if (const auto n = RunIdNumber(id)) {
      numbers.Insert(*n);
    } else {
      texts.insert(id);
    }
  }
  void Remove(const std::string& id) {
    if (const auto n = RunIdNumber(id)) {
      numbers.Erase(*n);
    } else {
      texts.erase(id);
    }
  }
};

ReportReader::ReportReader(std::string_view name, RunDone done)
    : name_(Shown(name, std::string::npos)), done_(std::move(done)), endedIds_(std::make_unique<EndedIds>()) {}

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
  HandOnEnded();
  std::vector<std::unique_ptr<OpenRun>> open;
  if (anonymous_) open.push_back(std::move(anonymous_));
  for (auto& [id, run] : byId_) open.push_back(std::move(run));
  byId_.clear();
  std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
  for (auto& run : open) Done(std::move(run));
}

void ReportReader::Recycle(std::vector<RunSummary>& runs) {
  // As many as the runs that wait to be summed up, at most.
  constexpr size_t kMostSpares = 1024;
  for (RunSummary& run : runs) {
    if (spares_.size() >= kMostSpares) break;
    spares_.push_back(std::move(run));
  }
  runs.clear();
}

const std::string& ReportReader::Where() {
  if (where_.empty()) {
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(lineNo_));
    where_.assign(name_).append(":").append(digits, static_cast<size_t>(n));
  }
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
  std::string& id = id_;
  id.clear();
  if (const JsonValue* v = r.Find(kRunIdField); v != nullptr && v->kind != JsonValue::Kind::Null) {
    if (v->kind == JsonValue::Kind::String) {
      id.assign(v->text);
    } else if (const auto n = Whole(v, -(int64_t{1} << 53), int64_t{1} << 53)) {
      char digits[24];
      const int size = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(*n));
      id.assign(digits, static_cast<size_t>(size));
    }
    if (id.empty()) {
      NotRead("a run id that is neither a text nor a whole number");
      return;
    }
  }
  const std::string_view e = event->text;
  if (e == schema::kDiagnosisEvent) {
    Diagnosis(r, id);
    return;
  }
  HandOnEnded();
  if (e == "start") {
    Start(r, id, line);
    return;
  }
  if (e == schema::kProbeEvent) return;  // a probe is no run, and no line to complain of
  if (e != "step" && e != "pass" && e != "end") {
    NotRead("an event this reader does not know ('" + Shown(e) + "')");
    return;
  }
  OpenRun* run = RunOf(id);
  if (run == nullptr) {
    const std::string what = (e == "end" ? "an " : "a ") + std::string(e) + " record";
    const bool ended = id.empty() ? anonymousEnded_ : endedIds_->Has(id);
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
    // As it stands: shown as the summary shows texts once the run is done.
    run->lastTime.assign(t->text);
  }
  run->lastLine = lineNo_;
  if (e == "end") {
    std::unique_ptr<OpenRun> done;
    if (id.empty()) {
      anonymousEnded_ = true;
      done = std::move(anonymous_);
    } else {
      endedIds_->Add(id);
      auto it = byId_.find(id);
      done = std::move(it->second);
      byId_.erase(it);
    }
    // Only a --diagnose run that passed or failed has a diagnosis record to come.
    const RunSummary& run = done->run;
    const bool diagnosed =
        run.diagnose && (run.Passed() || run.endResult == schema::TextOf(schema::kRunResults, RunOutcome::Fail));
    if (diagnosed) {
      ended_ = std::move(done);
      endedId_ = id;
    } else {
      Done(std::move(done));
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
  std::unique_ptr<OpenRun> open;
  if (freeRuns_.empty()) {
    open = std::make_unique<OpenRun>();
  } else {
    open = std::move(freeRuns_.back());
    freeRuns_.pop_back();
    open->Reuse();
  }
  open->order = started_++;
  RunSummary& run = open->run;
  if (!spares_.empty()) {
    run = std::move(spares_.back());
    spares_.pop_back();
    run.Reset();
  }
  run.where = Where();
  run.line = lineNo_;
  ShownInto(run.id, id);
  // A run without an id is told apart by its whole start record (its time to the millisecond).
  if (const auto number = RunIdNumber(id)) {
    run.keyNumber = *number;
  } else {
    run.key = id.empty() ? "start " + std::string(line) : "id " + id;
  }
  run.schema = schema;
  if (const JsonValue* d = r.Find("diagnose"); d != nullptr && d->kind == JsonValue::Kind::Bool)
    run.diagnose = d->boolean;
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
    if (text != nullptr) TextInto(*text, &f.value);
  }
  run.lastTime = run.time;
  open->lastLine = lineNo_;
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
  if (slot) Done(std::move(slot));
  slot = std::move(open);
  if (id.empty()) {
    anonymousEnded_ = false;
  } else {
    endedIds_->Remove(id);
  }
}

void ReportReader::Done(std::unique_ptr<OpenRun> open) {
  open->CountOpen();
  RunSummary& run = open->run;
  if (!open->lastTime.empty()) ShownInto(run.lastTime, open->lastTime);
  // Only a run cut short is shown with its last record.
  if (!run.ended) run.lastWhere.assign(name_).append(":").append(std::to_string(open->lastLine));
  done_(std::move(run));
  // Its room is the next run's.
  constexpr size_t kMostFree = 64;
  if (freeRuns_.size() < kMostFree) freeRuns_.push_back(std::move(open));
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
  if (const auto it = open.Find(n); it != open.passes.end() && it->first == n) {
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
  TextInto(run.endTime, r.Find("time"));
  if (s) run.endSeconds = *s;
  if (const JsonValue* why = r.Find("reason");
      run.NotTested() && why != nullptr && why->kind == JsonValue::Kind::String) {
    run.reason = Shown(why->text, kMaxReasonShown);
  }
  return true;
}

void ReportReader::HandOnEnded() {
  if (ended_) Done(std::move(ended_));
}

// The diagnosis record of the run that ended last, the line after its end
// record; one of any other run tells nothing the sums count.
void ReportReader::Diagnosis(const JsonRecord& r, const std::string& id) {
  ++lines_.records;
  std::unique_ptr<OpenRun> open = std::move(ended_);
  if (!open || id != endedId_) {
    if (open) Done(std::move(open));
    return;
  }
  RunSummary& run = open->run;
  TextInto(run.diagnosisResult, r.Find("result"));
  std::vector<std::string_view> candidates;
  if (const JsonValue* list = r.Find("candidates"); list != nullptr && list->kind == JsonValue::Kind::Array) {
    JsonArrayObjects(list->text, &candidates);
    for (const std::string_view c : candidates) {
      const std::optional<JsonRecord> candidate = ParseJsonRecord(c, nullptr);
      if (!candidate) continue;
      const std::string option = Text(*candidate, "fault");
      if (!option.empty()) run.diagnosis.push_back(option);
    }
  }
  if (run.diagnosisResult.empty()) run.diagnosisResult = "?";
  ++run.records;
  // The pins the candidates name: the numbers in their option forms.
  ByPin<bool> named{};
  for (const std::string& option : run.diagnosis) {
    int n = -1;
    for (size_t i = 0; i <= option.size(); ++i) {
      const char c = i < option.size() ? option[i] : ' ';
      if (c >= '0' && c <= '9') {
        n = n < 0 ? c - '0' : std::min(n * 10 + (c - '0'), 1000);
      } else {
        if (n >= 1 && n <= kSocketPins) named[n] = true;
        n = -1;
      }
    }
  }
  for (int pin = 1; pin <= kSocketPins; ++pin) run.tally.diagnosed[pin] += named[pin] ? 1 : 0;
  run.tally.diagnoses[DiagnosisText(run)] = 1;
  Done(std::move(open));
}

std::string DiagnosisText(const RunSummary& run) {
  if (run.diagnosisResult.empty()) return "";
  const std::optional<Diagnosis::Kind> kind = schema::ValueOf(schema::kDiagnosisResults, run.diagnosisResult);
  if (kind == Diagnosis::Kind::NoFault) return "no fault";
  std::string list;
  for (size_t i = 0; i < run.diagnosis.size(); ++i) list += (i > 0 ? ", " : "") + run.diagnosis[i];
  if (kind == Diagnosis::Kind::Nearest) return "nearest: " + list;
  if (run.diagnosis.size() > 1) return "cannot tell apart: " + list;
  return list.empty() ? "?" : list;
}

int SummaryTotals::Status() const {
  if (total.runs == 0) return 1;
  return passed == total.runs ? 0 : 1;
}

std::optional<std::pair<uint32_t, uint64_t>> SeenRuns::Seen(const RunSummary& run, uint32_t file, uint64_t line) {
  constexpr uint64_t kLines = (uint64_t{1} << kLineBits) - 1;
  const uint64_t where = (static_cast<uint64_t>(file) << kLineBits) | (line & kLines);
  const auto [at, added] = run.key.empty() ? numbers_.Insert(run.keyNumber) : [&] {
    const auto [it, isNew] = texts_.try_emplace(run.key, where);
    return std::pair<uint64_t*, bool>(&it->second, isNew);
  }();
  if (added) {
    *at = where;
    return std::nullopt;
  }
  return std::pair<uint32_t, uint64_t>(static_cast<uint32_t>(*at >> kLineBits), *at & kLines);
}

uint32_t SummaryCollector::FileOf(std::string_view where) {
  const std::string_view name = where.substr(0, std::min(where.size(), where.rfind(':')));
  if (files_.empty() || files_.back() != name) {
    const auto it = std::find(files_.begin(), files_.end(), name);
    if (it != files_.end()) return static_cast<uint32_t>(it - files_.begin());
    files_.emplace_back(name);
  }
  return static_cast<uint32_t>(files_.size() - 1);
}

void SummaryCollector::Add(const RunSummary& run) {
  if (const auto before = seen_.Seen(run, FileOf(run.where), run.line)) {
    ++totals_.leftOut;
    if (totals_.leftOutFirst.size() < kLinesNamed) {
      totals_.leftOutFirst.push_back({run.id, run.where, files_[before->first] + ":" + std::to_string(before->second)});
    }
    return;
  }
  Tally& total = totals_.total;
  const uint64_t number = ++total.runs;
  if (!run.ended) ++total.cutShort;
  if (run.Lost()) ++total.lostRuns;
  if (run.Passed()) ++totals_.passed;
  AddTally(total, run.tally, number);
  run.BoxInto(box_);
  auto b = boxIndex_.find(box_);
  if (b == boxIndex_.end()) {
    b = boxIndex_.emplace(box_, totals_.boxes.size()).first;
    totals_.boxes.push_back({box_, {}});
  }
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
  for (size_t i = 0; i < outputs_.size(); ++i) {
    SummaryOutput* out = outputs_[i];
    if (!out->Renders()) {
      out->Run(run, number);
    } else if (i < run.rendered.size()) {
      out->Emit(run, number, run.rendered[i]);
    } else {
      text_.clear();
      out->Render(run, text_);
      out->Emit(run, number, text_);
    }
  }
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
