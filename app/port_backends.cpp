// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/port_backends.h"

#include <algorithm>

#include "platform/direct_port.h"
#include "platform/ppdev_port.h"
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
    // Compares pointers, so just the table's first entry follows the colon with a blank and later
    // ones get a comma.
    text += (backend == ProgramPortBackends().front() ? " " : ", ") + std::string(backend->help);
  }
  // Words filled into lines of kHelpWidth, the first after the variable's name.
  std::string out = "  QZCHECK_PORT";
  // The name with its two blanks takes 14 characters, so 5 more reach column 19.
  out.append(kHelpIndent - out.size(), ' ');
  size_t column = kHelpIndent;
  bool first = true;
  size_t i = 0;
  while (i < text.size()) {
    // After the last word find gives npos, which min turns into the text's size, and i then passes
    // the end.
    const size_t end = std::min(text.find(' ', i), text.size());
    const size_t length = end - i;
    // The 1 is the joining blank: at column 70 a 7-letter word just fits, an 8-letter one wraps.
    if (!first && column + 1 + length > kHelpWidth) {
      out += '\n';
      out.append(kHelpIndent, ' ');
      column = kHelpIndent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out.append(text, i, length);
    column += length;
    first = false;
    i = end + 1;
  }
  return out + '\n';
}

}  // namespace qz
