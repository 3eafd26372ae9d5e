// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/output_file.h"
#include "platform/host/quote.h"

namespace qz {

bool ReplaceFileWhole(const std::string& path, std::string_view text, std::string* error) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string temporary = folder + "." + name + ".tmp-" + std::to_string(getpid());
  const std::string label = "metrics file " + QuoteForMessage(path);
  auto fail = [&](const std::string& why) {
    *error = label + ": " + why;
    return false;
  };
  // A temporary left by an earlier process of the same id is ours to replace;
  // O_EXCL then makes sure that what is written is a file of our own.
  unlink(temporary.c_str());
  std::string refusal;
  const int fd = OpenOutputFile(temporary, O_EXCL, 0644, false, &refusal);
  if (fd < 0) return fail(refusal.empty() ? std::strerror(errno) : refusal);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      const int e = errno;
      close(fd);
      unlink(temporary.c_str());
      return fail(std::strerror(e));
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int e = errno;
    unlink(temporary.c_str());
    return fail(std::strerror(e));
  }
  return true;
}

}  // namespace qz
