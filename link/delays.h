// SPDX-License-Identifier: GPL-2.0-or-later
// Delays calibrated against the tick counter, and speaker tones: the
// operations are the Link's (link/link.h).
#pragma once

#include "link/link.h"
