// SPDX-License-Identifier: GPL-2.0-or-later
// The full screen as the process and the program launcher need it: the
// terminal (platform/terminal) gives it, so that host services and the
// terminal stay apart.
#pragma once

namespace qz {

class FullScreenTerminal {
 public:
  virtual ~FullScreenTerminal() = default;
  // The terminal's file descriptor (the launched program's job is hung up there).
  virtual int Fd() const = 0;
  // Raw mode and the alternate screen, with a full repaint next.
  virtual void EnterFullScreen() = 0;
  // Cooked mode, cursor shown, normal screen and the transcript printed.
  virtual void LeaveFullScreen() = 0;
  // Refreshes what the clean-up at the exit prints.
  virtual void PrepareExit() = 0;
};

}  // namespace qz
