// SPDX-License-Identifier: GPL-2.0-or-later
// The port trace written to a file: one line per port access or wait,
// gathered in memory and written out in large blocks by a thread of its own,
// so that a slow disk or reader holds up neither the waits nor the work
// between them: the program never waits for the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/ports/trace.h"

namespace qz {

class TraceFile : public Trace {
 public:
  // Creates or empties the file. One trace file can be open at a time; on
  // failure returns null and puts one line, without line end, in *error,
  // naming the file `what` and its path ("trace file 't.txt'"). The writing
  // thread runs `atThreadStart` first, if given (to take the run's scheduling).
  static std::unique_ptr<TraceFile> Open(const std::string& path, std::string_view what, std::string* error,
                                         std::function<void()> atThreadStart = nullptr);
  ~TraceFile() override;  // writes out what is left and closes the file
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  void Out(uint16_t port, uint8_t value) override;
  void In(uint16_t port, uint8_t value) override;
  void Delay(int units) override;
  void DelayLong() override;
  void DelayShort() override;
  void Tone(uint16_t divisor) override;

  // Writes every line traced so far to the file now.
  void Flush();

  // Adds one line (text without its line end) to the open trace, if any.
  // Async-signal-safe: for the crash handler's port writes and a backend's
  // own on the way out; after the trace's clean-up hook has run, the line is
  // written to the file at once, whatever order the hooks run in.
  static void AppendFromSignal(const char* text, size_t size);

  // A write to the file that fails (a pipe without reader, a full disk, the
  // file size limit) stops the trace there; the program goes on. One line on
  // stderr says so when the trace is closed or the program ends, as it does
  // for a trace cut short at the end (a reader that does not take the rest
  // within the end's short time: RequestEndAtRest, LimitWriters).
  bool Stopped() const;

  // Size of each of the two memory buffers; one is handed to the writing
  // thread each time it fills but for its reserve, while the other takes the
  // lines. A buffer that fills while the other is still being written takes
  // the lines in its reserve and asks the run to end once the box is at rest
  // (RequestEndAtRest): the file cannot keep up.
  static constexpr size_t kBufferSize = size_t{1} << 18;
  static constexpr size_t kReserve = kBufferSize / 4;

 private:
  TraceFile() = default;
  void Line(const std::string& text);
  std::thread writer_;
};

}  // namespace qz
