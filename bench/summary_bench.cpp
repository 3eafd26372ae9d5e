// SPDX-License-Identifier: GPL-2.0-or-later
// qzcheck --summary over a report of 100 000 records: a night's keep-going
// burn-in with a failure now and then, written to a file, read and summed
// up as the command does (the file read, the records read, the text made).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/summary_command.h"
#include "platform/read_file.h"

namespace {

constexpr size_t kRecords = 100000;

// A loop's records until there are kRecords: ten steps and a pass record a
// pass, one pass in 97 failing at step 3 with the evidence of its step record.
std::string BurnIn() {
  std::string text;
  text.reserve(kRecords * 140);
  size_t records = 0;
  auto add = [&](const std::string& line) {
    text += line;
    ++records;
  };
  add(R"({"event":"start","time":"2026-12-23T20:00:00.000Z","run":"b1","schema":2,"version":"1.1.0",)"
      R"("backend":"ppdev","address":"0x378","variant":1,"mode":"loop","priority":"fifo:10"})"
      "\n");
  for (uint32_t pass = 1; records + 12 < kRecords; ++pass) {
    const bool bad = pass % 97 == 0;
    const std::string head = R"({"event":"step","time":"2026-12-24T01:02:03.456Z","run":"b1","pass":)" +
                             std::to_string(pass) + R"(,"step":)";
    for (int step = 1; step <= (bad ? 3 : 10); ++step) {
      const bool fails = bad && step == 3;
      add(head + std::to_string(step) + R"(,"name":"GND pins test","result":)" +
          (fails ? R"("bad","pin":20,"register":226,"expected":247,"read":255,"suspects":[20]})"
                 : R"("ok","pin":null})") +
          "\n");
    }
    add(R"({"event":"pass","time":"2026-12-24T01:02:10.956Z","run":"b1","pass":)" + std::to_string(pass) +
        R"(,"result":")" + (bad ? "bad" : "ok") + R"(","seconds":7.5})" + "\n");
  }
  while (records + 1 < kRecords)
    add(R"({"event":"pass","time":"x","run":"b1","pass":1,"result":"ok"})"
        "\n");
  add(R"({"event":"end","time":"2026-12-24T06:00:00.000Z","run":"b1","result":"fail","passes":9000,"seconds":36000})"
      "\n");
  return text;
}

}  // namespace

int main() {
  const std::string text = BurnIn();
  char path[] = "/tmp/qz_summary_benchXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::perror("summary_bench: temporary report");
    return 1;
  }
  close(fd);
  double best = 1e9, total = 0;
  constexpr int kRounds = 5;
  size_t outputBytes = 0;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const qz::SummaryOutcome outcome = qz::RunSummary({path}, qz::ReadWholeFile);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome.status != 0) {
      std::fprintf(stderr, "summary_bench: status %d\n", outcome.status);
      return 1;
    }
    outputBytes = outcome.text.size();
    best = std::min(best, seconds);
    total += seconds;
  }
  unlink(path);
  std::printf(
      "qzcheck --summary over %zu records (%.1f MB): best %.0f ms, mean %.0f ms of %d rounds "
      "(target: well under 1000 ms); %zu bytes of summary\n",
      kRecords, static_cast<double>(text.size()) / 1e6, best * 1000, total / kRounds * 1000, kRounds, outputBytes);
  return 0;
}
