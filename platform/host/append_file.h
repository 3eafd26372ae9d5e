// SPDX-License-Identifier: GPL-2.0-or-later
// Records appended to a file one line at a time, each line on the disk
// before the program goes on, so that a crash or a power cut loses at most
// the line being written.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace qz {

class LineSink {
 public:
  virtual ~LineSink() = default;
  // Appends one whole line (line end included). On failure returns false and
  // puts one line, without line end, in *error.
  virtual bool Append(std::string_view line, std::string* error) = 0;
  // Returns once every line appended is where Append puts it; false, with
  // the error, for a failure not told yet (a sink that writes later).
  virtual bool Finish(std::string* /*error*/) { return true; }
};

// A line is never glued onto a line cut short, whoever cut it (a full disk
// under this run or another, a crash, a power cut): when the file does not
// end with a line end, the next line starts on a fresh one. The fragment
// stays as one line that does not parse, and every other line still does.
// Cutting the file back instead would lose what other runs appending to the
// same file wrote after it, and cannot mend a line torn by a crash.
class AppendFile : public LineSink {
 public:
  // Opens the file for appending, creating it when missing; earlier content
  // stays. The open never blocks: a FIFO that no process reads is refused
  // at once, and said so. Messages name it `what` and its path ("report file
  // 'r.jsonl'"). On failure returns null and puts one line, without line end,
  // in *error.
  static std::unique_ptr<AppendFile> Open(const std::string& path, std::string_view what, std::string* error);
  // Standard output, which stays open when this goes; messages call it so.
  static std::unique_ptr<AppendFile> OnStandardOutput();
  ~AppendFile() override;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // One write() of the whole line (a line end before it when the file ends
  // in the middle of a line), then fsync(), before it returns.
  bool Append(std::string_view line, std::string* error) override;

  // True when `path` names the file appended to (a character device, such
  // as /dev/null or a terminal, aside: lines written to it are not lost).
  bool IsFile(const std::string& path) const;
  // How messages name it: "report file 'r.jsonl'".
  const std::string& label() const { return label_; }

 private:
  AppendFile(int fd, int readFd, bool owned, std::string label)
      : fd_(fd), readFd_(readFd), owned_(owned), label_(std::move(label)) {}
  // The file ends in the middle of a line.
  bool EndsInsideALine() const;

  int fd_;
  int readFd_;         // the same regular file open for reading, to look at its last byte; -1: none
  bool owned_;         // fd_ is closed with this
  std::string label_;  // how messages name it: "report file 'r.jsonl'"
  bool torn_ = false;  // the last append left part of its line behind
};

}  // namespace qz
