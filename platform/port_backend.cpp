/*
 * Turns the text of QZCHECK_PORT into a backend choice, and opens the ppdev or direct backend.
 * Parsing touches no device. Each opener builds its port object and hands it over only when Check
 * at the base address returns an empty text; otherwise the caller gets that text and a null port.
 */
#include "platform/port_backend.h"

#include <string_view>

#include "platform/quote.h"

namespace qz {

namespace {

constexpr std::string_view kPpdevPrefix = "ppdev:";
constexpr std::string_view kSimPrefix = "sim:";

// substr stops at the text's end, so a text shorter than the prefix compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

const char* BackendName(PortChoice::Backend backend) {
  switch (backend) {
    case PortChoice::Backend::Ppdev:
      return "ppdev";
    case PortChoice::Backend::Direct:
      return "direct";
    case PortChoice::Backend::Sim:
      return "sim";
  }
  // Reached only by a value outside the enumerators.
  return "ppdev";
}

std::optional<PortChoice> ParsePortChoice(const std::optional<std::string>& value, std::string* error) {
  PortChoice choice;
  // Unset and plain "ppdev" both give the defaults: Ppdev with an empty node.
  if (!value || *value == "ppdev") return choice;
  const std::string_view text = *value;
  if (StartsWith(text, kPpdevPrefix)) {
    choice.node = std::string(text.substr(kPpdevPrefix.size()));
    if (!choice.node.empty()) return choice;
    *error = "QZCHECK_PORT=ppdev: names no device node (ppdev:/dev/parportN)";
    return std::nullopt;
  }
  if (text == "direct") {
    choice.backend = PortChoice::Backend::Direct;
    return choice;
  }
  if (text == "sim" || StartsWith(text, kSimPrefix)) {
    choice.backend = PortChoice::Backend::Sim;
    // "sim:" leaves the options empty, just as "sim" does.
    if (text != "sim") choice.simOptions = std::string(text.substr(kSimPrefix.size()));
    return choice;
  }
  *error = "QZCHECK_PORT=" + QuoteForMessage(*value) +
           " names no port backend; use ppdev, ppdev:/dev/parportN, direct, sim or sim:OPTIONS";
  return std::nullopt;
}

OpenedPort OpenPpdevPort(const PortChoice& choice, uint16_t base, PpdevSys& sys) {
  auto port = std::make_unique<PpdevPort>(sys, choice.node);
  OpenedPort opened;
  opened.error = port->Check(base);
  if (opened.error.empty()) opened.port = std::move(port);
  return opened;
}

OpenedPort OpenDirectPort(uint16_t base) { return OpenDirectPort(base, RealDirectSys()); }

OpenedPort OpenDirectPort(uint16_t base, DirectSys* sys) {
  OpenedPort opened;
  // A null sys must end here, as the port below is built on a reference to it.
  if (sys == nullptr) {
    opened.error = "direct: port I/O is not built into this program on this architecture; use QZCHECK_PORT=ppdev";
    return opened;
  }
  auto port = std::make_unique<DirectPort>(*sys);
  opened.error = port->Check(base);
  if (opened.error.empty()) opened.port = std::move(port);
  return opened;
}

}  // namespace qz
