// SPDX-License-Identifier: GPL-2.0-or-later
// A copy of this program started as a child with an argument list and an
// environment of its own (execve of /proc/self/exe, never a shell), its
// standard output and error on pipes the parent reads.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace qz {

struct SpawnedChild {
  pid_t pid = -1;
  int out = -1;  // the read ends of its standard output and error, non-blocking
  int err = -1;
};

// Starts /proc/self/exe with `argv` (argv[0] included) and `env` ("NAME=VALUE"
// each): standard input /dev/null, its own process group (a Ctrl-C on the
// terminal reaches the parent only, which passes it on), SIGTERM when the
// parent dies, the signals of `toDefault` at their default action and `mask`
// blocked. On
// failure returns a pid of -1 and puts one line in *error.
SpawnedChild SpawnSelf(const std::vector<std::string>& argv, const std::vector<std::string>& env, const sigset_t& mask,
                       const sigset_t& toDefault, std::string* error);

}  // namespace qz
