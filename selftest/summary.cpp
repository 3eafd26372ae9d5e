// SPDX-License-Identifier: GPL-2.0-or-later
#include "selftest/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/quote.h"
#include "selftest/batch_front_end.h"
#include "selftest/json_record.h"
#include "selftest/pin_picture.h"
#include "selftest/sequence.h"

namespace qz {

namespace {

// The field that tells apart the runs of one file written at the same time.
constexpr std::string_view kRunIdField = "run";
// Texts from a record are shown at most this long.
constexpr size_t kMaxShown = 80;

// The length of the UTF-8 sequence at s[i] that is a printable character
// (no C1 control, no bidirectional control), or 0.
size_t PrintableUtf8(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n = 0;
  uint32_t cp = 0;
  // 0xC0 and 0xC1 could only begin overlong forms and 0xF5 upwards only values past 0x10FFFF, so
  // they fall through to 0, as do ASCII and stray continuation bytes.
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
  // A sequence cut off by the end of the text is refused before any byte past the end is read.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Two-byte forms need no overlong test, since the lowest lead byte, 0xC2, already gives at least
  // 0x80.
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
  // The limit counts characters, not bytes, so a multi-byte character is never cut in half.
  for (size_t i = 0; i < s.size() && chars < most; ++chars) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += s[i++];
    } else if (const size_t n = c >= 0x80 ? PrintableUtf8(s, i) : 0; n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // Only one byte is skipped, so reading resumes at the very next byte; a broken sequence can
      // give several question marks.
      out += '?';
      ++i;
    }
  }
  // Each branch above appends as many bytes as it consumes, so out.size() is also the number of
  // input bytes used. A text of exactly `most` characters therefore gets no dots.
  if (chars == most && out.size() < s.size()) out += "...";
  return out;
}

// A missing field, one of another type and an empty text all come back empty, and the callers
// treat them alike.
std::string Text(const JsonRecord& r, std::string_view name) {
  const JsonValue* v = r.Find(name);
  return v != nullptr && v->kind == JsonValue::Kind::String ? Shown(v->text) : std::string();
}

// A whole number within [low, high]; nothing for anything else.
std::optional<int64_t> Whole(const JsonValue* v, int64_t low, int64_t high) {
  if (v == nullptr || v->kind != JsonValue::Kind::Number) return std::nullopt;
  const double d = v->number;
  // The range test is written as a negation so that NaN, which fails every comparison, is refused
  // too. It also has to come before the cast, which is undefined for a double outside the
  // integer's range.
  if (!(d >= static_cast<double>(low) && d <= static_cast<double>(high)) || std::floor(d) != d) return std::nullopt;
  return static_cast<int64_t>(d);
}

// A register or its value: a number 0-255, or a text "0xE2" as a hex byte; -1 for anything else.
int Byte(const JsonValue* v) {
  if (v != nullptr && v->kind == JsonValue::Kind::String) {
    const std::string& t = v->text;
    // One or two hex digits are accepted after the prefix: "0x5" gives 5 and "0xE2" gives 226, so
    // the value cannot exceed 255.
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
  // Whole also takes the null pointer of a missing field, which ends as -1 here.
  return static_cast<int>(Whole(v, 0, 255).value_or(-1));
}

std::string Hex2(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(v) & 0xFFu);
  return buf;
}

std::string Count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// `step` must be 1 to 10, as it indexes the table. The name found in the records wins over the
// table's, so a report is shown with the names it was written with.
std::string StepTitle(int step, const std::string& name) {
  std::string title = "step " + std::to_string(step);
  const std::string shown = !name.empty() ? name : std::string(SelfTestSequence[step - 1].name);
  return title + " (" + shown + ")";
}

std::string PinList(const std::vector<int>& pins) {
  std::string text;
  for (size_t i = 0; i < pins.size(); ++i) text += (i > 0 ? ", " : "") + std::to_string(pins[i]);
  return text;
}

// Reads one file's records into runs.
class FileReader {
 public:
  // The name is cleaned but not shortened, because npos sets no limit. Report and result are held
  // by reference and must outlive the reader.
  FileReader(const ReportText& report, ReportRuns& out)
      : report_(report), name_(Shown(report.name, std::string::npos)), out_(out) {}

  void Read() {
    std::string_view text = report_.text;
    uint64_t lineNo = 0;
    while (!text.empty()) {
      const size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      // A last line without a newline is still read; the rest then becomes empty and ends the
      // loop.
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
      // Blank lines are counted before they are skipped, so the numbers match those of the file.
      ++lineNo;
      if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
      // Where() builds its text once per line and keeps it; without this clearing it would go on
      // naming an earlier line.
      where_.clear();
      lineNo_ = lineNo;
      ReadLine(line);
    }
  }

 private:
  const std::string& Where() {
    if (where_.empty()) where_ = name_ + ":" + std::to_string(lineNo_);
    return where_;
  }

  // Every refused line is counted, but only the first kLinesNamed are kept with their reason,
  // which bounds the list for a file that holds no records at all.
  void NotRead(std::string why) {
    ++out_.notRead;
    if (out_.notReadFirst.size() < kLinesNamed) out_.notReadFirst.push_back({Where(), std::move(why)});
  }

  void ReadLine(std::string_view line) {
    std::string error;
    std::optional<JsonRecord> record = ParseJsonRecord(line, &error);
    if (!record) {
      // A line torn by a full disk or a crash, with the next run's record
      // written on after it: that record is still read.
      const size_t glued = line.rfind("{\"event\":");
      // The last start of a record in the line is tried. A match at 0 would be the whole line
      // again, which has just failed to parse.
      if (glued != std::string_view::npos && glued > 0) record = ParseJsonRecord(line.substr(glued), nullptr);
      if (!record) {
        NotRead("not a record: " + error);
        return;
      }
      // Such a line counts twice: once among the lines not read, for its torn front, and once as a
      // record if Take accepts the rest.
      NotRead("a torn line; the record written on after it is read");
    }
    Take(*record);
  }

  void Take(const JsonRecord& r) {
    const JsonValue* event = r.Find("event");
    if (event == nullptr || event->kind != JsonValue::Kind::String) {
      NotRead("not a record: no event");
      return;
    }
    std::string id;
    // A missing or null id leaves `id` empty, which stands for the file's run without an id.
    if (const JsonValue* v = r.Find(kRunIdField); v != nullptr && v->kind != JsonValue::Kind::Null) {
      if (v->kind == JsonValue::Kind::String) {
        id = Shown(v->text);
      } else if (const auto n = Whole(v, -(int64_t{1} << 53), int64_t{1} << 53)) {
        // Ids are compared as text from here on: the number 7 and the text "7" name the same run.
        id = std::to_string(*n);
      }
      if (id.empty()) {
        NotRead("a run id that is neither a text nor a whole number");
        return;
      }
    }
    const std::string& e = event->text;
    if (e == "start") {
      Start(r, id);
      return;
    }
    if (e != "step" && e != "pass" && e != "end") {
      NotRead("an event this reader does not know ('" + Shown(e) + "')");
      return;
    }
    const std::string what = (e == "end" ? "an " : "a ") + e + " record";
    RunRecord* run = RunOf(id);
    if (run == nullptr) {
      NotRead(what + " outside any run (no start record before it" + (id.empty() ? "" : " with its id") + ")");
      return;
    }
    // After its end record a run stays closed until a new start record brings a new run under the
    // same id.
    if (run->ended) {
      NotRead(what + " after the end record of its run");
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
    // A refused record has already been reported through NotRead and must not count as a record or
    // move the run's last time and place.
    if (!taken) return;
    ++run->records;
    ++out_.records;
    // A record without a time leaves the previous one standing, while the place below moves with
    // each accepted record.
    if (std::string t = Text(r, "time"); !t.empty()) run->lastTime = std::move(t);
    run->lastWhere = Where();
  }

  // The pointer leads into out_.runs and holds only until Start appends the next run. That is why
  // indexes, not pointers, are stored for the runs.
  RunRecord* RunOf(const std::string& id) {
    std::optional<size_t> index;
    if (id.empty()) {
      index = anonymous_;
    } else if (auto it = byId_.find(id); it != byId_.end()) {
      index = it->second;
    }
    if (!index) return nullptr;
    return &out_.runs[*index];
  }

  void Start(const JsonRecord& r, const std::string& id) {
    // A start record without a schema field counts as schema 1; one with an unusable value is
    // refused and opens no run.
    int schema = 1;
    if (const JsonValue* v = r.Find("schema")) {
      const auto n = Whole(v, 1, 1000000);
      if (!n) {
        NotRead("a start record whose schema is not a whole number from 1");
        return;
      }
      schema = static_cast<int>(*n);
    }
    RunRecord run;
    run.where = Where();
    run.id = id;
    run.schema = schema;
    run.time = Text(r, "time");
    run.lastTime = run.time;
    run.lastWhere = run.where;
    run.version = Text(r, "version");
    run.backend = Text(r, "backend");
    run.address = Text(r, "address");
    run.mode = Text(r, "mode");
    run.priority = Text(r, "priority");
    if (const auto v = Whole(r.Find("slice_us"), 0, 1000000)) run.sliceUs = static_cast<long>(*v);
    if (const auto v = Whole(r.Find("variant"), 0, 255)) run.variant = static_cast<int>(*v);
    run.records = 1;
    ++out_.records;
    out_.runs.push_back(std::move(run));
    const size_t index = out_.runs.size() - 1;
    if (id.empty()) {
      // A later start without an id takes over the records that follow. If the earlier run had no
      // end record, it stays in the list as cut short.
      anonymous_ = index;
    } else {
      byId_[id] = index;
    }
  }

  // The index offered to try_emplace is the place the new pass will take, so map and vector agree
  // only if the push follows at once. The reference returned is good until another pass is added
  // to the run.
  static PassRecordState& PassOf(RunRecord& run, uint32_t pass) {
    auto [it, added] = run.passIndex.try_emplace(pass, run.passes.size());
    if (added) run.passes.push_back({pass, PassRecordState::Result::Unfinished});
    return run.passes[it->second];
  }

  // The worse of two results: a failure outweighs a void pass, which outweighs a passing one.
  static void Worsen(PassRecordState& p, PassRecordState::Result r) {
    using R = PassRecordState::Result;
    // Unfinished ranks lowest, so any reported result replaces it, and a later "ok" cannot hide an
    // earlier "bad".
    auto rank = [](R x) { return x == R::Bad ? 3 : x == R::Void ? 2 : x == R::Ok ? 1 : 0; };
    if (rank(r) > rank(p.result)) p.result = r;
  }

  static std::optional<PassRecordState::Result> Result(const JsonRecord& r) {
    const JsonValue* v = r.Find("result");
    if (v == nullptr || v->kind != JsonValue::Kind::String) return std::nullopt;
    if (v->text == "ok") return PassRecordState::Result::Ok;
    if (v->text == "bad") return PassRecordState::Result::Bad;
    if (v->text == "void") return PassRecordState::Result::Void;
    return std::nullopt;
  }

  bool Step(const JsonRecord& r, RunRecord& run) {
    const auto pass = Whole(r.Find("pass"), 1, UINT32_MAX);
    const auto step = Whole(r.Find("step"), 1, 10);
    const auto result = Result(r);
    const JsonValue* pinField = r.Find("pin");
    const auto pin = Whole(pinField, 1, 40);
    // No pin, or a null one, is allowed and becomes 0 below; a pin that is present but not a whole
    // number from 1 to 40 refuses the record.
    const bool pinNull = pinField == nullptr || pinField->kind == JsonValue::Kind::Null;
    if (!pass || !step || !result || (!pin && !pinNull)) {
      NotRead(std::string("a step record without a valid ") + (!pass     ? "'pass'"
                                                               : !step   ? "'step'"
                                                               : !result ? "'result'"
                                                                         : "'pin'"));
      return false;
    }
    // Looked up before the result is examined, so that a pass known only from its step records is
    // still listed.
    PassRecordState& p = PassOf(run, static_cast<uint32_t>(*pass));
    const auto s = static_cast<int>(*step);
    if (run.stepNames[s].empty()) run.stepNames[s] = Text(r, "name");
    // One good step does not make a good pass: the pass stays Unfinished until its own record says
    // "ok".
    if (*result == PassRecordState::Result::Ok) return true;
    Worsen(p, *result);
    // A void step marks the pass but is not a failure, so it adds to no step or pin count.
    if (*result != PassRecordState::Result::Bad) return true;

    FailureRecord f;
    f.where = Where();
    f.time = Text(r, "time");
    f.pass = p.pass;
    f.step = s;
    f.name = run.stepNames[s];
    f.pin = pin ? static_cast<int>(*pin) : 0;
    if (const JsonValue* v = r.Find("suspects"); v != nullptr && v->kind == JsonValue::Kind::Array) {
      for (const double d : v->numbers) {
        if (d < 1 || d > 40 || std::floor(d) != d) continue;
        const int n = static_cast<int>(d);
        // A pin named twice in one record is kept once; otherwise a single failure would count
        // twice against it.
        if (std::find(f.suspects.begin(), f.suspects.end(), n) == f.suspects.end()) f.suspects.push_back(n);
      }
    }
    f.reg = Byte(r.Find("register"));
    f.expected = Byte(r.Find("expected"));
    f.read = Byte(r.Find("read"));

    ++run.failures;
    ++run.stepFailures[s];
    // The pin under test is charged even when others are suspected. With pin 5 and suspects 12 and
    // 13, charged[5] goes up by one, and so do suspected and blamed for 12 and 13, but blamed[5]
    // does not.
    if (f.pin != 0) ++run.charged[f.pin];
    for (const int suspect : f.suspects) {
      ++run.suspected[suspect];
      ++run.blamed[suspect];
    }
    // Blame falls on the tested pin only when the record names no suspects.
    if (f.suspects.empty() && f.pin != 0) ++run.blamed[f.pin];
    // The first failure is copied before `f` is moved into `last`; in the other order it would
    // take an emptied record.
    if (!run.first) run.first = f;
    run.last = std::move(f);
    return true;
  }

  bool Pass(const JsonRecord& r, RunRecord& run) {
    const auto pass = Whole(r.Find("pass"), 1, UINT32_MAX);
    const auto result = Result(r);
    if (!pass || !result) {
      NotRead(std::string("a pass record without a valid ") + (!pass ? "'pass'" : "'result'"));
      return false;
    }
    // Goes through Worsen as well, so a pass with a failed step stays failed whatever its own
    // record says.
    Worsen(PassOf(run, static_cast<uint32_t>(*pass)), *result);
    return true;
  }

  bool End(const JsonRecord& r, RunRecord& run) {
    // Any non-empty text is accepted as the result and is shown as it is, unlike the three fixed
    // words of steps and passes.
    const std::string result = Text(r, "result");
    if (result.empty()) {
      NotRead("an end record without a valid 'result'");
      return false;
    }
    run.ended = true;
    run.endResult = result;
    run.endTime = Text(r, "time");
    if (const JsonValue* v = r.Find("seconds"); v != nullptr && v->kind == JsonValue::Kind::Number && v->number >= 0) {
      // The cap keeps an absurdly large number from a file within bounds; a negative or
      // non-numeric one leaves endSeconds as it was.
      run.endSeconds = std::min(v->number, 1e9);
    }
    return true;
  }

  const ReportText& report_;
  std::string name_;
  ReportRuns& out_;
  uint64_t lineNo_ = 0;
  std::string where_;
  std::optional<size_t> anonymous_;
  // The ids belong to one reader, and so to one file: the same id in two files makes two runs.
  std::unordered_map<std::string, size_t> byId_;
};

// What a set of runs adds up to.
struct Tally {
  uint64_t runs = 0, cutShort = 0;
  uint64_t passes = 0, ok = 0, bad = 0, voids = 0, unfinished = 0;
  uint64_t failures = 0;
  // Indexed by step number, as the arrays below are by pin number; index 0 stays unused.
  std::array<uint64_t, 11> stepFailures{};
  std::array<std::string, 11> stepNames{};
  std::array<uint64_t, 41> charged{}, suspected{};
  std::array<uint32_t, 41> blamed{};
  // Both point into the run records that were added, so those must stay in place while the tally
  // is in use.
  const FailureRecord* first = nullptr;
  const FailureRecord* last = nullptr;
  size_t firstRun = 0, lastRun = 0;
  uint64_t stretch = 0;
  uint32_t stretchFrom = 0, stretchTo = 0;
  size_t stretchRun = 0;
};

// A later failure by the time its record gives; in the order read when a
// time is missing or the same.
bool Later(const FailureRecord& a, const FailureRecord& b) {
  if (a.time.empty() || b.time.empty()) return true;
  // Times are compared as text. Equal ones count as later, so among failures of the same time the
  // one read last becomes the last failure.
  return a.time >= b.time;
}

void Add(Tally& t, const RunRecord& run, size_t runNumber) {
  ++t.runs;
  if (!run.ended) ++t.cutShort;
  // Sorted in a copy, since passes are stored in the order their records first appeared and a
  // stretch needs them by number.
  std::vector<PassRecordState> passes = run.passes;
  std::sort(passes.begin(), passes.end(), [](const auto& a, const auto& b) { return a.pass < b.pass; });
  // Counted afresh for each run, so no stretch reaches from one run into the next.
  uint64_t stretch = 0;
  uint32_t from = 0;
  for (const PassRecordState& p : passes) {
    ++t.passes;
    switch (p.result) {
      case PassRecordState::Result::Ok:
        ++t.ok;
        // With passes 1 OK, 2 void, 3 OK and 4 bad, the stretch has length 2 and runs from pass 1
        // to pass 3.
        if (stretch++ == 0) from = p.pass;
        // Only a longer stretch replaces the best one, so the earliest of equal length is
        // reported.
        if (stretch > t.stretch) {
          t.stretch = stretch;
          t.stretchFrom = from;
          t.stretchTo = p.pass;
          t.stretchRun = runNumber;
        }
        break;
      case PassRecordState::Result::Bad:
        ++t.bad;
        stretch = 0;
        break;
      case PassRecordState::Result::Void:
        ++t.voids;  // says nothing: neither ends nor lengthens a stretch
        break;
      case PassRecordState::Result::Unfinished:
        // Like a void pass, an unfinished one leaves the current stretch as it is.
        ++t.unfinished;
        break;
    }
  }
  t.failures += run.failures;
  for (int s = 1; s <= 10; ++s) {
    t.stepFailures[s] += run.stepFailures[s];
    if (t.stepNames[s].empty()) t.stepNames[s] = run.stepNames[s];
  }
  for (int pin = 1; pin <= 40; ++pin) {
    t.charged[pin] += run.charged[pin];
    t.suspected[pin] += run.suspected[pin];
    t.blamed[pin] += run.blamed[pin];
  }
  // Later says true when a time is missing or equal, so the first failure already held gives way
  // only to one with a strictly smaller time.
  if (run.first && (t.first == nullptr || !Later(*run.first, *t.first))) {
    t.first = &*run.first;
    t.firstRun = runNumber;
  }
  if (run.last && (t.last == nullptr || Later(*run.last, *t.last))) {
    t.last = &*run.last;
    t.lastRun = runNumber;
  }
}

std::string FailureText(const FailureRecord& f) {
  std::string text = "pass " + std::to_string(f.pass);
  if (!f.time.empty()) text += " at " + f.time;
  text += ", " + StepTitle(f.step, f.name);
  if (f.pin != 0) text += ", pin " + std::to_string(f.pin);
  if (!f.suspects.empty())
    text += (f.suspects.size() == 1 ? "; suspect pin " : "; suspect pins ") + PinList(f.suspects);
  // The values are shown only as a full set; -1 in one of them means that the record lacked it or
  // gave it in an unusable form.
  if (f.reg >= 0 && f.expected >= 0 && f.read >= 0) {
    text += " (register " + Hex2(f.reg) + ": expected " + Hex2(f.expected) + ", read " + Hex2(f.read) + ")";
  }
  return text + " [" + f.where + "]";
}

// The lines a tally shares between a run and the total, each indented.
void TallyLines(std::string& out, const Tally& t, bool total, bool picture) {
  out += "  passes: " + std::to_string(t.passes) + " run, " + std::to_string(t.ok) + " OK, " + std::to_string(t.bad) +
         " failed";
  if (t.voids > 0) out += ", " + std::to_string(t.voids) + " void (timing disturbed)";
  if (t.unfinished > 0) out += ", " + std::to_string(t.unfinished) + " not finished";
  out += "\n";
  // Also guards the two pointers used below: Step sets a run's first and last failure whenever it
  // counts one, so a count above 0 means that both are set.
  if (t.failures == 0) {
    out += "  failures: none\n";
  } else {
    out += "  failures by step:\n";
    for (int s = 1; s <= 10; ++s) {
      if (t.stepFailures[s] == 0) continue;
      out += "    " + StepTitle(s, t.stepNames[s]) + ": " + std::to_string(t.stepFailures[s]) + "\n";
    }
    out += "  failures by pin:  charged  suspect\n";
    for (int pin = 1; pin <= 40; ++pin) {
      if (t.charged[pin] == 0 && t.suspected[pin] == 0) continue;
      char row[64];
      std::snprintf(row, sizeof row, "    pin %-2d %17llu %8llu\n", pin,
                    static_cast<unsigned long long>(t.charged[pin]), static_cast<unsigned long long>(t.suspected[pin]));
      out += row;
    }
    // Run numbers appear only in the total; under a single run's heading they would say nothing
    // new.
    const std::string firstRun = total ? "run " + std::to_string(t.firstRun) + ", " : "";
    const std::string lastRun = total ? "run " + std::to_string(t.lastRun) + ", " : "";
    out += "  first failure: " + firstRun + FailureText(*t.first) + "\n";
    out += "  last failure: " + lastRun + FailureText(*t.last) + "\n";
  }
  out += "  longest stretch without a failure: " + Count(t.stretch, "pass", "passes");
  if (t.stretch > 0) {
    out += " (" + std::string(total ? "run " + std::to_string(t.stretchRun) + ", " : "") + "pass " +
           std::to_string(t.stretchFrom);
    if (t.stretchTo != t.stretchFrom) out += " to " + std::to_string(t.stretchTo);
    out += ")";
  }
  out += "\n";
  // The picture is drawn from blamed, not charged, so that it points at the suspects where a
  // record names them.
  if (picture && t.failures > 0) {
    for (const std::string& line : PinCountPicture(t.blamed)) out += "  " + line + "\n";
  }
}

void RunLines(std::string& out, const RunRecord& run, size_t number) {
  out += "Run " + std::to_string(number);
  if (!run.id.empty()) out += " (id " + run.id + ")";
  out += ", " + run.where + ": ";
  out += run.mode == "single" ? "a single run" : run.mode == "loop" ? "a loop" : "a run";
  out += " started " + (run.time.empty() ? std::string("at a time not given") : run.time) + "\n";
  out += "  backend " + (run.backend.empty() ? std::string("?") : run.backend) + " at " +
         (run.address.empty() ? std::string("?") : run.address);
  if (run.variant >= 0) out += ", board variant " + std::to_string(run.variant);
  if (!run.version.empty()) out += ", qzcheck " + run.version;
  if (!run.priority.empty()) out += ", priority " + run.priority;
  if (run.sliceUs > 0) {
    out += ", slice ";
    out += std::to_string(run.sliceUs);
    out += " us";
  }
  out += ", report schema " + std::to_string(run.schema) + "\n";
  if (run.ended) {
    out += "  ended";
    if (!run.endTime.empty()) out += " " + run.endTime;
    out += ": " + run.endResult;
    if (run.endSeconds >= 0) out += ", after " + Duration(run.endSeconds);
    out += "\n";
  } else {
    // Without an end record, the last accepted record shows how far the run got.
    out += "  cut short: no end record; the last record";
    if (!run.lastTime.empty()) out += " " + run.lastTime;
    out += " [" + run.lastWhere + "]\n";
  }
  // A run is printed through a tally of its own, which lets it share TallyLines with the total.
  Tally t;
  Add(t, run, number);
  TallyLines(out, t, false, true);
}

}  // namespace

ReportRuns ReadReports(const std::vector<ReportText>& reports) {
  ReportRuns out;
  out.files = reports.size();
  // Each report gets a fresh reader, so a record cannot join a run started in another file, while
  // runs and counts gather in one result.
  for (const ReportText& report : reports) FileReader(report, out).Read();
  return out;
}

std::string SummaryText(const ReportRuns& runs) {
  std::string out = "Summary of " + Count(runs.runs.size(), "run", "runs") + " in " +
                    Count(runs.files, "report", "reports") + ": " + Count(runs.records, "record", "records");
  if (runs.notRead > 0) out += ", " + Count(runs.notRead, "line", "lines") + " not read (listed at the end)";
  out += "\n";
  Tally total;
  size_t failing = 0;
  for (size_t i = 0; i < runs.runs.size(); ++i) {
    out += "\n";
    RunLines(out, runs.runs[i], i + 1);
    // The number is the run's place in the list from 1, the same as in its heading, so the total's
    // references can be looked up above.
    Add(total, runs.runs[i], i + 1);
    if (runs.runs[i].failures > 0) ++failing;
  }
  // With a single run the total would only repeat its lines.
  if (runs.runs.size() > 1) {
    out += "\nTotal: " + Count(total.runs, "run", "runs");
    if (total.cutShort > 0) out += ", " + std::to_string(total.cutShort) + " of them cut short";
    out += "\n";
    TallyLines(out, total, true, failing > 1);  // one failing run's picture stands above
  }
  if (runs.notRead > 0) {
    out += "\nLines not read: " + std::to_string(runs.notRead) + "\n";
    for (const LineNotRead& l : runs.notReadFirst) out += "  " + l.where + ": " + l.why + "\n";
    // The count can exceed the stored lines, as NotRead stops storing at kLinesNamed; the
    // remainder is given as a number.
    if (runs.notRead > runs.notReadFirst.size()) {
      out += "  and " + std::to_string(runs.notRead - runs.notReadFirst.size()) + " more\n";
    }
  }
  return out;
}

}  // namespace qz
