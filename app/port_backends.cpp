// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/port_backends.h"

#include <algorithm>

#include "platform/host/words.h"
#include "platform/ports/direct_port.h"
#include "platform/ports/ppdev_port.h"
#include "sim/sim_backend.h"

namespace qz {

namespace {

constexpr size_t kHelpIndent = 19;  // where an entry's text starts in --help
constexpr size_t kHelpWidth = 78;

}  // namespace

PortBackends ProgramPortBackends() {
  static const PortBackend* const kTable[] = {
      &PpdevBackend(),
      &DirectBackend(),
      &sim::SimBackend(),
  };
  return kTable;
}

std::string PortVariableHelp() {
  std::string text = "the port backend:";
  for (const PortBackend* backend : ProgramPortBackends()) {
    text += (backend == ProgramPortBackends().front() ? " " : ", ") + std::string(backend->help);
  }
  // Words filled into lines of kHelpWidth, the first after the variable's name.
  std::string out = "  QZCHECK_PORT";
  out.append(kHelpIndent - out.size(), ' ');
  const std::vector<std::string> lines = WrapWords(text, kHelpWidth - kHelpIndent);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n' + std::string(kHelpIndent, ' ');
    out += lines[i];
  }
  return out + '\n';
}

}  // namespace qz
