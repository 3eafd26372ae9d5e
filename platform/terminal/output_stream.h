// SPDX-License-Identifier: GPL-2.0-or-later
// Text for standard output and standard error, written straight to the file
// descriptor, never blocking while the box is driven.
#pragma once
#include <string>
#include <string_view>

namespace qz {

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void Write(std::string_view text) = 0;
  // True when the stream is a terminal (and may take carriage returns and
  // escape sequences).
  virtual bool IsTerminal() const = 0;
  // The errno of the first write that failed (0: none), so that a run that
  // went on without its output can say so at its end.
  virtual int WriteError() const { return 0; }
  // A terminal that can erase to the end of a line (not TERM=dumb), on which
  // a line can be kept up to date in place.
  virtual bool CanEraseLine() const { return IsTerminal(); }
  // The terminal's width now (it follows a resize); 0 when unknown.
  virtual int Columns() const { return 0; }
};

// Waits until `fd` takes output, or a terminating signal or a stop request
// arrives (false then), or `timeoutMs` has passed (false; -1: no limit).
bool WaitWritable(int fd, int timeoutMs);

// How long output to a reader that does not read is waited for once the
// program is on its way out (the box is at rest by then).
inline constexpr int kExitWriteWaitMs = 1000;

// Text that goes nowhere: standard output when it carries something else.
class DiscardingOutputStream : public OutputStream {
 public:
  void Write(std::string_view) override {}
  bool IsTerminal() const override { return false; }
};

// An open file descriptor (1, 2). What a terminal, a pipe or a socket does
// not take at once waits in the stream while the box is driven (stops are
// held) and goes first with the next text; at rest a write waits until the
// reader takes it, but not past a terminating signal, and once the program
// is on its way out for kExitWriteWaitMs at most. A reader that has gone away
// (EPIPE) or any other write error drops the rest of the text: the run goes
// on without it, and WriteError keeps the first error (EAGAIN for text a
// reader did not take before the end).
class FdOutputStream : public OutputStream {
 public:
  explicit FdOutputStream(int fd);
  ~FdOutputStream() override;
  FdOutputStream(const FdOutputStream&) = delete;
  FdOutputStream& operator=(const FdOutputStream&) = delete;
  void Write(std::string_view text) override;
  bool IsTerminal() const override { return terminal_; }
  int WriteError() const override { return error_; }
  bool CanEraseLine() const override { return canErase_; }
  int Columns() const override;
  // Bytes written but not yet taken by the reader.
  size_t Pending() const { return pending_.size(); }

 private:
  // Sends what waits; false when some of it still waits.
  bool Flush();
  // Drops what waits, keeping the first error.
  void Drop(int error);

  int fd_;              // what is written to: the descriptor or a copy of it that does not block
  bool owned_ = false;  // fd_ is our copy
  bool socket_ = false;
  bool terminal_;
  bool canErase_;
  std::string pending_;
  int error_ = 0;
};

}  // namespace qz
