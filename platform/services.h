// The platform services in use: the only way code above platform/ reaches
// the OS. main wires in the real implementations (app/main.cpp, which lists
// the order); test fixtures wire in doubles (tests/support/fakes.h).
#pragma once

namespace qz {

class PortIo;
class Clock;
class Speaker;
class Trace;
class VideoMemory;
class Keyboard;
class Environment;
class Launcher;
class SettingFiles;
class Process;
class OutputStream;
class WallClock;

struct Services {
  PortIo* port = nullptr;          // printer-port byte I/O (the port gate over ppdev, direct or the simulator)
  Clock* clock = nullptr;          // the tick counter the delay loops poll
  Speaker* speaker = nullptr;      // PC-speaker tones
  Trace* trace = nullptr;          // optional: records port traffic, waits and tones
  VideoMemory* video = nullptr;    // the 80 x 25 text screen the terminal shows
  Keyboard* keyboard = nullptr;    // keystrokes, decoded from the terminal
  Environment* env = nullptr;      // environment variables
  Launcher* launcher = nullptr;    // runs the command interpreter (DOS shell)
  SettingFiles* files = nullptr;   // QZCHECK.dat and access.dat in the current directory
  Process* process = nullptr;      // program exit
  OutputStream* out = nullptr;     // standard output: the lines of the self-test without the screen
  OutputStream* err = nullptr;     // standard error: its error lines
  WallClock* wallClock = nullptr;  // the time of day, for the times of the report's records
};

Services& Sys();

}  // namespace qz
