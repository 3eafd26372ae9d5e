// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the terminal can place its cursor, which the full screen needs:
// TERM and the terminal's entry in the terminfo database (its cursor_address
// capability, "cup").
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

enum class CursorAddressing {
  Yes,      // the entry has cup
  No,       // TERM unset, empty or "dumb", or an entry without cup
  Unknown,  // no entry found: the terminal is taken to speak ANSI like the others
};

// String capabilities by their index in terminfo's order.
inline constexpr int kTerminfoClrEol = 6;  // clr_eol, "el": erase to the end of the line
inline constexpr int kTerminfoCup = 10;    // cursor_address, "cup"

// Whether a compiled terminfo entry (the legacy or the 32-bit number format)
// has the string capability `index`; nothing when the bytes are no complete entry.
std::optional<bool> TerminfoEntryHasString(std::string_view entry, int index);
inline std::optional<bool> TerminfoEntryHasCup(std::string_view entry) {
  return TerminfoEntryHasString(entry, kTerminfoCup);
}

// The files that may hold the entry of `term`, in the order they are looked
// at: $TERMINFO, ~/.terminfo, the directories of $TERMINFO_DIRS (an empty one
// stands for the system's), then /etc/terminfo, /lib/terminfo and
// /usr/share/terminfo; each directory both as d/name and as 64/name. None for
// a name that could leave the directory. Any of the variables may be null.
std::vector<std::string> TerminfoCandidates(std::string_view term, const char* terminfo, const char* home,
                                            const char* terminfoDirs);

// The verdict for TERM from the entry found (the first candidate that can be
// read; an unreadable or damaged one counts as not found).
CursorAddressing CursorAddressingFor(const char* term, std::optional<bool> entryHasCup);

// The error line for a terminal that cannot place the cursor, else "".
std::string CursorAddressingError(const char* term, CursorAddressing verdict);

// Reads TERM and the database: the verdict for the terminal in use.
CursorAddressing TerminalCursorAddressing();
// The same verdict for another string capability of the terminal in use.
CursorAddressing TerminalCapability(int index);

}  // namespace qz
