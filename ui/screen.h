// SPDX-License-Identifier: GPL-2.0-or-later
// Key codes as Ui::ReadKey gives them: the character code, or 128 + the
// scan code for a key without one.
#pragma once

namespace qz {

inline constexpr int KeyEnter = 13;
inline constexpr int KeyEsc = 27;
inline constexpr int KeyHome = 199;
inline constexpr int KeyUp = 200;
inline constexpr int KeyLeft = 203;
inline constexpr int KeyRight = 205;
inline constexpr int KeyEnd = 207;
inline constexpr int KeyDown = 208;

}  // namespace qz
