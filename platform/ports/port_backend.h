// SPDX-License-Identifier: GPL-2.0-or-later
// The printer-port backends, each one entry of a table: its name in
// QZCHECK_PORT, the values it takes, its help text and how it opens. The
// table itself is the program's (app/port_backends.h), which sees every
// layer a backend may live in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/clock.h"
#include "platform/ports/port_io.h"

namespace qz {

// A backend ready for use, or (port null) one line, without line end, naming
// the device, the reason and the remedy.
struct OpenedPort {
  std::unique_ptr<PortIo> port;
  std::string error;
};

// What a backend is opened with.
struct PortOpenRequest {
  uint16_t base = 0;       // the address selected at start-up
  std::string argument;    // what follows "NAME:" in QZCHECK_PORT; empty after the bare name
  Clock* clock = nullptr;  // the program's clock
  // Adds one line to the port trace (null: no trace); async-signal-safe, so
  // that a backend may trace its own accesses on the way out.
  void (*traceLine)(const char* text, size_t size) = nullptr;
};

struct PortBackend {
  const char* name;   // "ppdev": QZCHECK_PORT's value, and the backend the report names
  const char* forms;  // every value it takes, for messages: "ppdev, ppdev:/dev/parportN"
  const char* help;   // its part of QZCHECK_PORT's text in --help, one sentence part
  // Judges what follows "NAME:" (`colon`: one was given). Empty when it is
  // good, else one line, without line end; null: the argument is the
  // backend's to judge when it opens.
  std::string (*check)(std::string_view argument, bool colon);
  OpenedPort (*open)(const PortOpenRequest& request);
};

using PortBackends = std::span<const PortBackend* const>;

struct PortChoice {
  const PortBackend* backend = nullptr;
  std::string argument;  // what follows "NAME:"; empty after the bare name
};

// Parses the value of QZCHECK_PORT (nothing: the variable is unset, which
// chooses the first backend of the table): "NAME" or "NAME:ARGUMENT". On
// error returns nothing and puts one line, without line end, in *error.
std::optional<PortChoice> ParsePortChoice(const std::optional<std::string>& value, PortBackends backends,
                                          std::string* error);

// Every form of every backend, as a message lists them: "a, b, c or d".
std::string PortBackendForms(PortBackends backends);

}  // namespace qz
