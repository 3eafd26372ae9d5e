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

class AppendFile : public LineSink {
 public:
  // Opens the file for appending, creating it when missing; earlier content
  // stays. On failure returns null and puts one line, without line end, in *error.
  static std::unique_ptr<AppendFile> Open(const std::string& path, std::string* error);
  ~AppendFile() override;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // One write() of the whole line, then fsync(), before it returns.
  bool Append(std::string_view line, std::string* error) override;

 private:
  AppendFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

}  // namespace qz
