// The printer-port backend named by QZCHECK_PORT, and opening it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/direct_port.h"
#include "platform/port_io.h"
#include "platform/ppdev_port.h"

namespace qz {

struct PortChoice {
  enum class Backend { Ppdev, Direct, Sim };
  Backend backend = Backend::Ppdev;
  std::string node;        // "ppdev:NODE": the node for every address; empty: by address
  std::string simOptions;  // "sim:OPTIONS": handed to the simulator as they are
};

// "ppdev", "direct" or "sim".
const char* BackendName(PortChoice::Backend backend);

// Parses the value of QZCHECK_PORT (nothing: the variable is unset). On
// error returns nothing and puts one line, without line end, in *error.
std::optional<PortChoice> ParsePortChoice(const std::optional<std::string>& value, std::string* error);

// A backend ready for use, or (port null) one line, without line end, naming
// the device, the reason and the remedy.
struct OpenedPort {
  std::unique_ptr<PortIo> port;
  std::string error;
};

// The ppdev backend, checked at `base`, the address selected at start-up.
OpenedPort OpenPpdevPort(const PortChoice& choice, uint16_t base, PpdevSys& sys = RealPpdevSys());
// Direct port I/O, granted at `base` and at the I/O pause port.
OpenedPort OpenDirectPort(uint16_t base);
OpenedPort OpenDirectPort(uint16_t base, DirectSys* sys);

}  // namespace qz
