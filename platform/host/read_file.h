// SPDX-License-Identifier: GPL-2.0-or-later
// Files read for the commands that read what an earlier run wrote (the
// report's summary): opened in one place, then read piece by piece; and the
// file such a command writes (the summary's page).
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace qz {

// Opens the file at `path` ("-": standard input) for reading a report,
// without blocking and without opening a device: a regular file, a pipe or
// socket, or standard input on a terminal. A FIFO comes back non-blocking,
// so that its reader can tell at once that no process writes it. A
// descriptor (standard input's own for "-"), or -1 with one line, without
// line end, in *error.
int OpenReportForReading(const std::string& path, std::string* error);

// Bytes read in pieces.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next piece (at most `most` bytes) into *piece, empty at the end; on
  // failure false with one line, without line end, in *error.
  virtual bool Read(std::string* piece, size_t most, std::string* error) = 0;
};

// A report opened by OpenReportForReading, read in pieces: a FIFO is waited
// for while its writer is there, and refused at the first read when no
// process writes it. Nothing, with one line in *error, when it cannot be opened.
std::unique_ptr<ByteSource> OpenForReading(const std::string& path, std::string* error);

// Bytes written to a file made for them.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False with one line in *error when the bytes could not all be written.
  virtual bool Write(std::string_view bytes, std::string* error) = 0;
  virtual bool Close(std::string* error) = 0;
};

// A page the summary writes at `path`: made beside it under a name of its
// own and renamed over it by Close, so that nothing at the name is written
// through and a page not finished leaves the old one. What stands there is
// first checked as the trace's file is (output_file.h): another user's link
// or file in a shared folder is refused; a FIFO (with its reader) or a device
// is written as it is. Nothing, with one line in *error, when it cannot be made.
std::unique_ptr<ByteSink> CreateOutputFile(const std::string& path, std::string* error);

}  // namespace qz
