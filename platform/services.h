// The platform services in use. main wires in the real implementations;
// tests wire in doubles. Nothing above platform/ reaches the OS otherwise.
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

struct Services {
  PortIo* port = nullptr;
  Clock* clock = nullptr;
  Speaker* speaker = nullptr;
  Trace* trace = nullptr;  // optional
  VideoMemory* video = nullptr;
  Keyboard* keyboard = nullptr;
  Environment* env = nullptr;
  Launcher* launcher = nullptr;
  SettingFiles* files = nullptr;
  Process* process = nullptr;
};

Services& Sys();

}  // namespace qz
