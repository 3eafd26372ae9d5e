// SPDX-License-Identifier: GPL-2.0-or-later
// The whole program, from the bytes a terminal sends through start-up, the
// menu bar and its commands, against the simulated box. Checked: the box's
// safety monitor never trips; a program that ends ends with status 0, every
// switch of the box off and the port idled last; one that is still running
// when the bytes are used up is stopped as a terminating signal stops it,
// and that, too, leaves every switch off and the port idled last.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/port_backends.h"
#include "app/session.h"
#include "app/startup.h"
#include "platform/ports/port_io.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard.h"
#include "sim/programmer.h"
#include "sim/sim_options.h"
#include "tests/support/fakes.h"
#include "ui/ui.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The decoded keystrokes, all typed ahead. Once they are used up a key is
// always waiting and reading it ends the run, so that no wait goes on forever.
class TypedKeyboard : public qz::Keyboard {
 public:
  std::deque<qz::KeyStroke> keys;
  bool KeyAvailable() override { return true; }
  qz::KeyStroke WaitKey() override {
    if (keys.empty()) throw qz::test::ScriptExhausted{};
    const qz::KeyStroke k = keys.front();
    keys.pop_front();
    return k;
  }
};

// Remembers the last byte written, on any port.
class LastWrite : public qz::PortIo {
 public:
  explicit LastWrite(qz::PortIo& inner) : inner_(inner) {}
  void Out(uint16_t port, uint8_t value) override {
    last = {port, value};
    inner_.Out(port, value);
  }
  uint8_t In(uint16_t port) override { return inner_.In(port); }
  void IoPause() override { inner_.IoPause(); }
  std::optional<std::pair<uint16_t, uint8_t>> last;

 private:
  qz::PortIo& inner_;
};

const char* const kBoxes[] = {"", "absent", "at=378", "at=3BC", "short=3:12", "cap-slow=40", "variant=8", "vhh-dead=3"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte: options /BW and /D, the box, and what QZCHECK.dat holds.
  const uint8_t setup = data[0];
  std::vector<const char*> args{"qzcheck"};
  if (setup & 0x01) args.push_back("/BW");
  if (setup & 0x02) args.push_back("/D");
  std::string error;
  const auto options = qz::sim::ParseOptions(kBoxes[(setup >> 2) & 7], &error);
  Check(options.has_value());

  qz::test::PlatformFixture fx;
  if (const int setting = setup >> 5 & 3; setting != 0)
    fx.files.files["QZCHECK.dat"] = std::to_string(setting - 1) + "\r\n";
  fx.env.vars["COMSPEC"] = "/bin/sh";
  qz::sim::SimulatedProgrammer box(*options, fx.clock);
  LastWrite watch(box);
  TypedKeyboard keyboard;
  qz::Ui ui(fx.video, keyboard);
  // The session as main builds it, on the watched box.
  const qz::SessionHost host{.env = fx.env,
                             .files = fx.files,
                             .clock = fx.clock,
                             .wallClock = fx.wallClock,
                             .shareScheduling = nullptr,
                             .atWaitEnd = nullptr,
                             .duringWaits = nullptr,
                             .port = &watch};
  const std::optional<qz::CommandLine> line = qz::ParseCommandLine(static_cast<int>(args.size()), args.data(), &error);
  Check(line.has_value());
  std::vector<std::string> errors;
  const std::unique_ptr<qz::Session> session = qz::OpenSession(*line, qz::ProgramPortBackends(), host, &errors);
  Check(session != nullptr);
  session->Start(fx.process, fx.speaker, &ui, &fx.launcher);
  qz::Link& link = session->link();

  qz::KeyDecoder decoder;
  decoder.Feed(std::string(reinterpret_cast<const char*>(data + 1), size - 1), 0);
  decoder.Tick(qz::kEscTimeoutMs);
  for (qz::KeyStroke k; decoder.Pop(k);) keyboard.keys.push_back(k);

  std::optional<int> status;
  try {
    status = qz::StartupOnScreen(session->program());
  } catch (const qz::test::ScriptExhausted&) {
    // Still running: stopped the way a terminating signal stops it.
    if (link.PortActive()) {
      link.ResetProgrammer();
      link.IdlePort();
    }
  }
  Check(box.SafetyViolations().empty());
  if (status) Check(*status == 0);
  Check(!link.PortActive());
  Check(box.AllSwitchesOff());
  Check(watch.last.has_value() && watch.last->first == link.PortBase + 2 && watch.last->second == 0xE4);
  return 0;
}
