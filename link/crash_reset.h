// SPDX-License-Identifier: GPL-2.0-or-later
// The reset the crash handler replays: ResetProgrammer's register writes for
// the board and the port in use, then the idle byte, captured in advance by
// Link::RefreshCrashReset.
#pragma once

#include "link/link.h"
