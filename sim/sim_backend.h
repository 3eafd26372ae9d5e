// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated QZ-9100 as a port backend: "sim" and "sim:OPTIONS".
#pragma once
#include "platform/ports/port_backend.h"

namespace qz::sim {

// Its table entry; its check judges the options (ParseOptions).
const PortBackend& SimBackend();

}  // namespace qz::sim
