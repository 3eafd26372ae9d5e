// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/port_backends.h"

#include <algorithm>

#include "app/command_line.h"
#include "platform/host/words.h"
#include "platform/ports/direct_port.h"
#include "platform/ports/ppdev_port.h"
#include "sim/sim_backend.h"

namespace qz {

// Keeps the table of port backends and builds the help on QZCHECK_PORT from it, so a new entry
// appears there by itself. The table's order is also the order in the help, and its first entry is
// the default.
PortBackends ProgramPortBackends() {
  static const PortBackend* const kTable[] = {
      &PpdevBackend(),
      &DirectBackend(),
      &sim::SimBackend(),
  };
  return kTable;
}

std::string PortVariableText() {
  std::string text = "the port backend:";
  for (const PortBackend* backend : ProgramPortBackends()) {
    text += (backend == ProgramPortBackends().front() ? " " : ", ") + std::string(backend->help);
  }
  // Words filled into the column of --help's entries.
  std::string out;
  // Line ends go only between the lines; the last one has none.
  for (const std::string& line : WrapWords(text, kHelpTextWidth)) out += (out.empty() ? "" : "\n") + line;
  return out;
}

std::string PortVariableHelp() { return HelpEntry("QZCHECK_PORT", PortVariableText()); }

}  // namespace qz
