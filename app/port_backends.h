// SPDX-License-Identifier: GPL-2.0-or-later
// The program's port backends, in one table: QZCHECK_PORT names one of them
// (the first when it is unset). A new backend is its file and a line here.
#pragma once
#include <string>

#include "platform/ports/port_backend.h"

namespace qz {

PortBackends ProgramPortBackends();

// What --help says of QZCHECK_PORT, from the table: its lines, without the
// indent; and its whole entry there.
std::string PortVariableText();
std::string PortVariableHelp();

}  // namespace qz
