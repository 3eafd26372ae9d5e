// SPDX-License-Identifier: GPL-2.0-or-later
// qzcheck --summary over a line's reports: four keep-going burn-ins written
// at once to one file (four ports of one card, their records interleaved), a
// failure now and then, MB each file (default 256). Each file is made on the
// disk piece by piece, never whole in memory. Measured, with the peak memory
// of each process: `wc -l` over the file (the floor: reading its lines), a
// plain JSON parse of every line (the records' reader alone, one core, and
// python3's json module where python3 is), the
// program's summary as text and as CSV over one file, and over four files at
// once (a thread each).
//   summary_bench [MB]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "platform/host/read_file.h"
#include "report/json_record.h"

namespace {

// One file of `bytes` or a little more: runs of four boxes, ids from `tag`.
bool WriteReports(const std::string& path, size_t bytes, int tag) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  size_t written = 0;
  std::string chunk;
  auto flush = [&] {
    written += chunk.size();
    const bool ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
    chunk.clear();
    return ok;
  };
  for (int round = 0; written + chunk.size() < bytes; ++round) {
    std::string ids[4];
    for (int box = 0; box < 4; ++box) {
      char id[32];
      std::snprintf(id, sizeof id, "%02x%06x%08x", tag, round, box);
      ids[box] = id;
      chunk += R"({"event":"start","time":"2026-12-23T20:00:00.000Z","run":")" + ids[box] +
               R"(","schema":2,"version":"1.1.0","backend":"ppdev","address":"0x378","variant":1,"mode":"loop",)"
               R"("priority":"fifo:10","slice_us":100,"label":"SN-00)" +
               std::to_string(box) + R"(","host":"line-3","device":"/dev/parport)" + std::to_string(box) + "\"}\n";
    }
    for (uint32_t pass = 1; pass <= 2000 && written + chunk.size() < bytes; ++pass) {
      for (int box = 0; box < 4; ++box) {
        const bool bad = (pass + static_cast<uint32_t>(box) * 13) % 97 == 0;
        const std::string head = R"({"event":"step","time":"2026-12-24T01:02:03.456Z","run":")" + ids[box] +
                                 R"(","pass":)" + std::to_string(pass) + R"(,"step":)";
        for (int step = 1; step <= 10; ++step) {
          const bool fails = bad && step == 3;
          chunk += head + std::to_string(step) + R"(,"name":"GND pins test","result":)" +
                   (fails ? R"("bad","pin":20,"register":"0xE2","expected":"0xF7","read":"0xFF","suspects":[20]})"
                          : R"("ok","pin":null})") +
                   "\n";
        }
        chunk += R"({"event":"pass","time":"2026-12-24T01:02:10.956Z","run":")" + ids[box] + R"(","pass":)" +
                 std::to_string(pass) + R"(,"result":")" + (bad ? "bad" : "ok") + R"(","seconds":7.52})" + "\n";
      }
      if (chunk.size() > (1 << 20) && !flush()) return false;
    }
    for (int box = 0; box < 4; ++box) {
      chunk += R"({"event":"end","time":"2026-12-24T06:00:00.000Z","run":")" + ids[box] +
               R"(","result":"fail","passes":1980,"seconds":36000})" + "\n";
    }
  }
  return flush() && std::fclose(f) == 0;
}

struct Figures {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;
};

// A command through the shell, its output thrown away: its time and its peak memory.
Figures Command(const std::string& command) {
  Figures fig;
  const double start = qz::bench::Seconds();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", (command + " >/dev/null").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  fig.seconds = qz::bench::Seconds() - start;
  fig.peakKb = usage.ru_maxrss;
  fig.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return fig;
}

// Every line through the records' reader, in this process.
Figures PlainParse(const std::string& path, size_t* records) {
  Figures fig;
  std::string error;
  const std::unique_ptr<qz::ByteSource> source = qz::OpenForReading(path, &error);
  if (source == nullptr) return fig;
  const double start = qz::bench::Seconds();
  qz::JsonRecord record;
  std::string piece, carry;
  *records = 0;
  while (source->Read(&piece, size_t{1} << 20, &error) && !piece.empty()) {
    std::string_view rest = piece;
    for (size_t nl = rest.find('\n'); nl != std::string_view::npos; nl = rest.find('\n')) {
      std::string_view line = rest.substr(0, nl);
      if (!carry.empty()) {
        carry.append(line);
        line = carry;
      }
      *records += qz::ParseJsonRecord(line, &record, nullptr) ? 1 : 0;
      carry.clear();
      rest.remove_prefix(nl + 1);
    }
    carry.append(rest);
  }
  fig.seconds = qz::bench::Seconds() - start;
  fig.status = 0;
  return fig;
}

void Print(const char* what, double mb, const Figures& f) {
  char peak[32] = "in this process";
  if (f.peakKb > 0) std::snprintf(peak, sizeof peak, "peak %.1f MB", static_cast<double>(f.peakKb) / 1024.0);
  std::printf("  %-44s %8.0f MB/s  %6.2f s  %s%s\n", what, mb / f.seconds, f.seconds, peak,
              f.status < 0 ? "  (failed)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  char dir[] = "/tmp/qz_summary_benchXXXXXX";
  if (mkdtemp(dir) == nullptr) {
    std::perror("summary_bench: temporary folder");
    return 1;
  }
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  self.resize(n > 0 ? static_cast<size_t>(n) : 0);
  const std::string qzcheck = self.substr(0, self.rfind('/') + 1) + "qzcheck";
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i) {
    files.push_back(std::string(dir) + "/line-" + std::to_string(i) + ".jsonl");
    if (!WriteReports(files.back(), mb << 20, i)) {
      std::perror("summary_bench: the reports");
      return 1;
    }
  }
  std::FILE* f = std::fopen(files[0].c_str(), "r");
  std::fseek(f, 0, SEEK_END);
  const double one = static_cast<double>(std::ftell(f)) / 1e6;
  std::fclose(f);
  size_t records = 0;
  const Figures parse = PlainParse(files[0], &records);
  std::printf("qzcheck --summary over reports of %.0f MB (%zu records, 4 boxes' burn-ins interleaved):\n", one,
              records);
  Print("wc -l (reading the lines)", one, Command("wc -l " + files[0]));
  Print("plain JSON parse of every line (one core)", one, parse);
  if (std::system("command -v python3 >/dev/null") == 0) {
    Print("python3's json.loads of every line", one,
          Command("python3 -c 'import json,sys\nfor l in sys.stdin: json.loads(l)' <" + files[0]));
  }
  Print("--summary, text", one, Command(qzcheck + " --summary " + files[0]));
  Print("--summary --format=csv", one, Command(qzcheck + " --summary --format=csv " + files[0]));
  std::string all;
  for (const std::string& file : files) all += " " + file;
  Print("--summary --format=csv, 4 files at once", one * 4, Command(qzcheck + " --summary --format=csv" + all));
  Print("--summary --html, 4 files at once", one * 4,
        Command(qzcheck + " --summary --html=" + dir + "/page.html" + all));
  std::printf("(target: 250 MB/s or more on one core; peak memory bounded by the runs open at once)\n");
  for (const std::string& file : files) unlink(file.c_str());
  unlink((std::string(dir) + "/page.html").c_str());
  rmdir(dir);
  return 0;
}
