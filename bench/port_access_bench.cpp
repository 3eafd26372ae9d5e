// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of one printer-port access through the backend QZCHECK_PORT
// chooses, as qzcheck would open it: status reads, and data writes with the
// recovery pause that follows each write of the program. Neither latches
// anything in the box, whose registers take a byte only on a control pulse.
//   port_access_bench [ADDRESS [COUNT]]   (ADDRESS hex, default 378; COUNT 20000)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/port_backends.h"
#include "bench_clock.h"
#include "platform/host/monotonic_clock.h"
#include "platform/ports/port_backend.h"

int main(int argc, char** argv) {
  const unsigned long address = argc > 1 ? std::strtoul(argv[1], nullptr, 16) : 0x378;
  const long count = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 20000;
  if (address < 0x100 || address > 0xFFF8 || count < 1) {
    std::fprintf(stderr, "usage: port_access_bench [ADDRESS [COUNT]]\n");
    return 2;
  }
  const char* variable = std::getenv("QZCHECK_PORT");
  std::string error;
  const std::optional<qz::PortChoice> choice = qz::ParsePortChoice(
      variable != nullptr ? std::optional<std::string>(variable) : std::nullopt, qz::ProgramPortBackends(), &error);
  if (!choice) {
    std::fprintf(stderr, "port_access_bench: %s\n", error.c_str());
    return 2;
  }
  qz::MonotonicClock clock;
  qz::PortOpenRequest request;
  request.base = static_cast<uint16_t>(address);
  request.argument = choice->argument;
  request.clock = &clock;
  qz::OpenedPort opened = choice->backend->open(request);
  if (!opened.port) {
    std::fprintf(stderr, "port_access_bench: %s\n", opened.error.c_str());
    return 1;
  }
  qz::PortIo& port = *opened.port;
  const auto base = static_cast<uint16_t>(address);
  // A first access opens and sets up the port; it is not counted.
  port.Prepare(base);
  const uint8_t first = port.In(static_cast<uint16_t>(base + 1));

  double start = qz::bench::Seconds();
  unsigned seen = first;
  for (long i = 0; i < count; ++i) seen |= port.In(static_cast<uint16_t>(base + 1));
  const double reads = (qz::bench::Seconds() - start) / static_cast<double>(count);

  start = qz::bench::Seconds();
  for (long i = 0; i < count; ++i) {
    port.Out(base, (i & 1) != 0 ? 0xAA : 0x55);
    port.IoPause();
  }
  const double writes = (qz::bench::Seconds() - start) / static_cast<double>(count);

  const std::string why = port.WhyNoAnswer(base);
  if (!why.empty()) {
    std::fprintf(stderr, "port_access_bench: %s\n", why.c_str());
    return 1;
  }
  std::printf(
      "%s at 0x%03lX: status read %.1f us, data write with its pause %.1f us (%ld of each; status bits seen %02X)\n",
      choice->backend->name, address, reads * 1e6, writes * 1e6, count, seen);
  return 0;
}
