// SPDX-License-Identifier: GPL-2.0-or-later
// The size of the text screen the program draws on, in character cells.
#pragma once

namespace qz {

inline constexpr int kScreenCols = 80;
inline constexpr int kScreenRows = 25;

}  // namespace qz
