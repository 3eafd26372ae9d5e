// Text for standard output and standard error, written straight to the file
// descriptor: when Write returns, the text has been handed to the system.
#pragma once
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
};

// An open file descriptor (1, 2). A reader that has gone away (EPIPE) or any
// other write error drops the rest of the text: the run goes on without it,
// and WriteError keeps the first error.
class FdOutputStream : public OutputStream {
 public:
  explicit FdOutputStream(int fd);
  void Write(std::string_view text) override;
  bool IsTerminal() const override { return terminal_; }
  int WriteError() const override { return error_; }

 private:
  int fd_;
  bool terminal_;
  int error_ = 0;
};

}  // namespace qz
