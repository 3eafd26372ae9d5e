// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fakes.h"

#include "platform/ports/trace_format.h"
#include "platform/terminal/key_decoder.h"

namespace qz::test {

// Port accesses, delays and tones become text lines in call order, while the keyboard, files,
// environment and sink answer from containers that a test fills or inspects. Failures are scripted
// too: a name in `failures` makes a save return that text, and the sink refuses lines from a set
// count on. PortDoubles joins the parts by building a gate over a port and handing it the trace.
void RecordingTrace::Out(uint16_t port, uint8_t value) { lines.push_back(TraceOutLine(port, value)); }
void RecordingTrace::In(uint16_t port, uint8_t value) { lines.push_back(TraceInLine(port, value)); }
void RecordingTrace::Delay(int units) { lines.push_back(TraceDelayLine(units)); }
void RecordingTrace::DelayLong() { lines.emplace_back(kTraceDelayLong); }
void RecordingTrace::DelayShort() { lines.emplace_back(kTraceDelayShort); }
void RecordingTrace::Tone(uint16_t divisor) { lines.push_back(TraceToneLine(divisor)); }

// `from` is an index into `lines`: a test that notes lines.size() before an action sees just what
// the action added. An index past the end gives an empty result.
std::vector<std::string> RecordingTrace::Matching(const std::string& prefix, size_t from) const {
  std::vector<std::string> out;
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) out.push_back(lines[i]);
  }
  return out;
}

bool ScriptedKeyboard::KeyAvailable() {
  if (keys_.empty()) return false;
  return clock_ == nullptr || keys_.front().at <= clock_->NowPasses();
}

KeyStroke ScriptedKeyboard::WaitKey() {
  // The hook runs before the queue is checked, so it can still push the key that this wait
  // returns.
  if (beforeWait) beforeWait();
  ++waits;
  if (keys_.empty()) throw ScriptExhausted{};
  const Timed t = keys_.front();
  keys_.pop_front();
  return t.key;
}

void ScriptedKeyboard::PushTyped(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes, 0);
  decoder.Tick(kEscTimeoutMs);
  for (KeyStroke k; decoder.Pop(k);) Push(k);
}

std::optional<std::string> MemoryFiles::Read(const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

std::string MemoryFiles::Update(const std::string& name, const std::string& bytes) {
  auto it = files.find(name);
  // Updating a missing file creates nothing and returns "", even when a failure is scripted for
  // that name.
  if (it == files.end()) return "";
  if (auto f = failures.find(name); f != failures.end()) return f->second;
  std::string& content = it->second;
  if (content.size() < bytes.size()) content.resize(bytes.size());
  // Bytes past the new ones survive: "abcdef" updated with "XY" becomes "XYcdef".
  content.replace(0, bytes.size(), bytes);
  return "";
}

std::string MemoryFiles::Write(const std::string& name, const std::string& bytes) {
  if (auto f = failures.find(name); f != failures.end()) return f->second;
  files[name] = bytes;
  return "";
}

std::optional<std::string> FakeEnvironment::Get(const std::string& name) {
  auto it = vars.find(name);
  if (it == vars.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> RecordingStream::Lines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final newline adds no empty line: "a\nb" and "a\nb\n" both give a and b.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool MemorySink::Append(std::string_view line, std::string* error) {
  ++attempts;
  // With failFrom 2, two lines are stored and the third and later ones fail, though `attempts`
  // counts them as well.
  if (lines.size() >= failFrom) {
    *error = "report file 'memory': cannot write: No space left on device";
    return false;
  }
  lines.emplace_back(line);
  return true;
}

PortDoubles::PortDoubles() { UsePort(port); }

void PortDoubles::UsePort(PortIo& inner) { traced_.emplace(inner, &trace); }

}  // namespace qz::test
