// SPDX-License-Identifier: GPL-2.0-or-later
// qzcheck --summary over a line's reports, in two shapes: four keep-going
// burn-ins written at once to one file (four ports of one card, their records
// interleaved, four long runs), and many short single self-tests of four boxes
// interleaved; a failure now and then. Each file is MB (default 512), and
// SCALE times that (default 4); each is made on the disk piece by piece, never
// whole in memory. Measured, with the peak memory of each process: `wc -l`
// over the file (the floor: reading its lines), a plain JSON parse of every
// line (the records' reader alone, one core), python3's json module and
// DuckDB's read_json on one thread where they are installed (DuckDB through
// tests/doc/duckdb.sh: the duckdb command, else its Node.js client), and the
// program's summary in each form over one file and over four at once (a
// thread each). QZ_SUMMARY_BEFORE names another qzcheck whose summary is
// measured beside, one run after the other, to compare two builds.
//   summary_bench [MB [SCALE]]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "platform/host/read_file.h"
#include "report/json_record.h"

namespace {

enum class Shape { Long, Short };

// One file of `bytes` or a little more: runs of four boxes, ids from `tag`;
// each run as long as the file (Long) or a single pass (Short).
bool WriteReports(const std::string& path, size_t bytes, int tag, Shape shape) {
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
  const uint32_t passes = shape == Shape::Long ? UINT32_MAX : 1;
  const char* mode = shape == Shape::Long ? "loop" : "single";
  uint32_t failing = 0;
  for (int round = 0; written + chunk.size() < bytes; ++round) {
    std::string ids[4];
    bool failed[4] = {};
    uint32_t ran = 0;
    for (int box = 0; box < 4; ++box) {
      char id[32];
      std::snprintf(id, sizeof id, "%02x%06x%08x", tag, round, box);
      ids[box] = id;
      chunk += R"({"event":"start","time":"2026-12-23T20:00:00.000Z","run":")" + ids[box] +
               R"(","schema":2,"version":"1.1.0","backend":"ppdev","address":"0x378","variant":1,"mode":")" + mode +
               R"(","priority":"fifo:10","slice_us":100,"label":"SN-00)" + std::to_string(box) +
               R"(","host":"line-3","device":"/dev/parport)" + std::to_string(box) + "\"}\n";
    }
    for (uint32_t pass = 1; pass <= passes && written + chunk.size() < bytes; ++pass) {
      ran = pass;
      for (int box = 0; box < 4; ++box) {
        const bool bad = ++failing % 97 == 0;
        failed[box] = failed[box] || bad;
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
      chunk += R"({"event":"end","time":"2026-12-24T06:00:00.000Z","run":")" + ids[box] + R"(","result":")" +
               (failed[box] ? "fail" : "pass") + R"(","passes":)" + std::to_string(ran) + R"(,"seconds":36000})" + "\n";
    }
    if (chunk.size() > (1 << 20) && !flush()) return false;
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

void Print(const std::string& what, double mb, const Figures& f) {
  char peak[32] = "in this process";
  if (f.peakKb > 0) std::snprintf(peak, sizeof peak, "peak %.1f MB", static_cast<double>(f.peakKb) / 1024.0);
  std::printf("  %-58s %8.0f MB/s  %6.2f s  %s%s\n", what.c_str(), mb / f.seconds, f.seconds, peak,
              f.status != 0 && f.status != 1 ? "  (failed)" : "");
  std::fflush(stdout);
}

double MegaBytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return 0;
  std::fseek(f, 0, SEEK_END);
  const double mb = static_cast<double>(std::ftell(f)) / 1e6;
  std::fclose(f);
  return mb;
}

struct Bench {
  std::string dir, self, qzcheck, before;
  bool python = false;
  bool duckdb = false;
};

// DuckDB's read_json over the files, summed up by run, on `threads` threads.
Figures DuckDb(const Bench& b, const std::vector<std::string>& files, int threads) {
  std::string list;
  for (const std::string& file : files) list += (list.empty() ? "'" : ",'") + file + "'";
  const std::string sql = b.dir + "/query.sql";
  std::FILE* f = std::fopen(sql.c_str(), "w");
  if (f == nullptr) return {};
  std::fprintf(f,
               "SET threads=%d; SELECT run, count(*), count(*) FILTER (WHERE result = 'bad') FROM read_json([%s], "
               "format='newline_delimited', columns={event: 'VARCHAR', run: 'VARCHAR', pass: 'BIGINT', step: "
               "'BIGINT', result: 'VARCHAR', pin: 'BIGINT'}) GROUP BY run;\n",
               threads, list.c_str());
  std::fclose(f);
  return Command(std::string(QZ_SOURCE_DIR) + "/tests/doc/duckdb.sh " + b.self + " " + sql);
}

// The summary by `qzcheck` in each form, over one file and over four.
void Summaries(const Bench& b, const std::string& qzcheck, const char* who, const std::vector<std::string>& files,
               double one) {
  const std::string w = std::string(who);
  std::string all;
  for (const std::string& file : files) all += " " + file;
  Print(w + "--summary, text", one, Command(qzcheck + " --summary " + files[0]));
  Print(w + "--summary --format=csv", one, Command(qzcheck + " --summary --format=csv " + files[0]));
  Print(w + "--summary --format=json", one, Command(qzcheck + " --summary --format=json " + files[0]));
  Print(w + "--summary, text and --html", one,
        Command(qzcheck + " --summary --html=" + b.dir + "/page.html " + files[0]));
  Print(w + "--summary, text, 4 files at once", one * 4, Command(qzcheck + " --summary" + all));
  Print(w + "--summary --format=csv, 4 files at once", one * 4, Command(qzcheck + " --summary --format=csv" + all));
  Print(w + "--summary --html, 4 files at once", one * 4,
        Command(qzcheck + " --summary --html=" + b.dir + "/page.html" + all));
}

// One shape at one size: its four files made, measured, removed.
bool Measure(const Bench& b, Shape shape, size_t mb, bool peers) {
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i) {
    files.push_back(b.dir + "/line-" + std::to_string(i) + ".jsonl");
    if (!WriteReports(files.back(), mb << 20, i, shape)) {
      std::perror("summary_bench: the reports");
      return false;
    }
  }
  const double one = MegaBytes(files[0]);
  size_t records = 0;
  const Figures parse = PlainParse(files[0], &records);
  std::printf("\n%s, files of %.0f MB (%zu records each):\n",
              shape == Shape::Long ? "4 long burn-ins interleaved" : "short single self-tests of 4 boxes interleaved",
              one, records);
  Print("wc -l (reading the lines)", one, Command("wc -l " + files[0]));
  Print("plain JSON parse of every line (one core)", one, parse);
  if (peers && b.python) {
    Print("python3's json.loads of every line", one,
          Command("python3 -c 'import json,sys\nfor l in sys.stdin: json.loads(l)' <" + files[0]));
  }
  if (peers && b.duckdb) {
    Print("DuckDB read_json by run, one thread", one, DuckDb(b, {files[0]}, 1));
    Print("DuckDB read_json by run, 4 files, every thread", one * 4,
          DuckDb(b, files, static_cast<int>(std::thread::hardware_concurrency())));
  }
  Summaries(b, b.qzcheck, "", files, one);
  if (!b.before.empty()) Summaries(b, b.before, "before: ", files, one);
  for (const std::string& file : files) unlink(file.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512;
  const size_t scale = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4;
  char dir[] = "/tmp/qz_summary_benchXXXXXX";
  if (mkdtemp(dir) == nullptr) {
    std::perror("summary_bench: temporary folder");
    return 1;
  }
  Bench b;
  b.dir = dir;
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  self.resize(n > 0 ? static_cast<size_t>(n) : 0);
  b.self = self.substr(0, self.rfind('/'));
  b.qzcheck = b.self + "/qzcheck";
  if (const char* before = std::getenv("QZ_SUMMARY_BEFORE")) b.before = before;
  b.python = std::system("command -v python3 >/dev/null") == 0;
  // DuckDB once on a line of its own, so that its client is in place before it is timed.
  {
    const std::string probe = b.dir + "/probe.jsonl";
    std::FILE* f = std::fopen(probe.c_str(), "w");
    if (f != nullptr) {
      std::fputs("{\"event\":\"start\",\"run\":\"a\"}\n", f);
      std::fclose(f);
    }
    b.duckdb = DuckDb(b, {probe}, 1).status == 0;
    unlink(probe.c_str());
    if (!b.duckdb) std::printf("(DuckDB not measured: tests/doc/duckdb.sh could not run it)\n");
  }
  double load[3] = {};
  if (getloadavg(load, 3) != 3) load[0] = load[1] = load[2] = -1;
  std::printf("qzcheck --summary; the load average as it starts: %.2f %.2f %.2f on %u cores\n", load[0], load[1],
              load[2], std::thread::hardware_concurrency());
  for (const Shape shape : {Shape::Long, Shape::Short}) {
    if (!Measure(b, shape, mb, true) || (scale > 1 && !Measure(b, shape, mb * scale, false))) return 1;
  }
  std::printf("(goal: DuckDB's one thread or more; peak memory bounded whatever the runs read, 64 MB or less)\n");
  unlink((b.dir + "/page.html").c_str());
  unlink((b.dir + "/query.sql").c_str());
  rmdir(dir);
  return 0;
}
