// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/summary_command.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>

#include "qzcheck_version.h"
#include "report/summary_page.h"

namespace qz {

namespace {

// A file is read this much at a time.
constexpr size_t kPieceBytes = size_t{1} << 20;
// The runs of a file that wait for the files before it to be summed up; its
// reader waits past that, so that memory stays bounded.
constexpr size_t kWaitingRuns = 256;
// A reader hands its runs on this many at a time, or when it has read a piece.
constexpr size_t kBatchRuns = 128;
// A block of memory this large or more is mapped on its own.
constexpr int kOwnBlockBytes = 128 * 1024;
// Room made at once for a run's text in a form: most runs take less.
constexpr size_t kRunTextBytes = 1024;

// One file's runs on their way from its reader to the summing up.
struct FileQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<RunSummary> runs;
  std::vector<RunSummary> spare;  // runs summed up, whose room the reader takes again
  bool done = false;
  bool opened = false;
  std::string error;  // why it could not be read (whole), or empty
  ReportLines lines;
};

// The runs read so far handed on at once, after the runs before them are
// taken; the runs summed up come back, for the reader to make the next in.
void HandOn(std::vector<RunSummary>& batch, FileQueue& q, std::vector<RunSummary>& back) {
  if (batch.empty()) return;
  std::unique_lock lock(q.mutex);
  q.changed.wait(lock, [&] { return q.runs.size() < kWaitingRuns; });
  if (q.runs.empty()) {
    q.runs.swap(batch);
  } else {
    std::move(batch.begin(), batch.end(), std::back_inserter(q.runs));
  }
  batch.clear();
  if (back.empty()) back.swap(q.spare);
  lock.unlock();
  q.changed.notify_all();
}

// Each run's texts made where it was read, for the outputs that render their runs.
void ReadFile(const std::string& path, const SummaryIo& io, const std::vector<SummaryOutput*>& outputs, FileQueue& q) {
  std::string error;
  std::unique_ptr<ByteSource> source = io.open(path, &error);
  {
    const std::lock_guard lock(q.mutex);
    q.opened = source != nullptr;
  }
  ReportLines lines;
  if (source != nullptr) {
    std::vector<RunSummary> batch, back;
    ReportReader reader(path == "-" ? "stdin" : path, [&](RunSummary&& run) {
      run.rendered.resize(outputs.size());
      for (size_t i = 0; i < outputs.size(); ++i) {
        if (!outputs[i]->Renders()) continue;
        run.rendered[i].reserve(kRunTextBytes);
        outputs[i]->Render(run, run.rendered[i]);
      }
      batch.push_back(std::move(run));
      if (batch.size() >= kBatchRuns) HandOn(batch, q, back);
    });
    std::string piece;
    while (true) {
      // What is read is handed on before the next read, which may wait.
      HandOn(batch, q, back);
      reader.Recycle(back);
      if (!source->Read(&piece, kPieceBytes, &error)) break;
      if (piece.empty()) break;
      reader.Feed(piece);
    }
    source.reset();
    reader.Finish();
    HandOn(batch, q, back);
    lines = reader.Lines();
  }
  const std::lock_guard lock(q.mutex);
  q.error = std::move(error);
  q.lines = std::move(lines);
  q.done = true;
  q.changed.notify_all();
}

// What the outputs write, handed on; the first error kept.
struct Writer {
  std::function<bool(std::string_view, std::string*)> write;
  std::string error;
  void operator()(std::string_view text) {
    if (error.empty() && !write(text, &error) && error.empty()) error = "cannot write";
  }
};

}  // namespace

int SummaryCommand(const std::vector<std::string>& paths, const SummaryOptions& options, const SummaryIo& io) {
  // The tables of the runs seen grow by doubling: each block they leave is
  // given back to the system at once (glibc would otherwise raise its
  // threshold to the block's size and keep every smaller one in its heap).
  mallopt(M_MMAP_THRESHOLD, kOwnBlockBytes);
  int status = 0;
  Writer out{io.out, {}};
  std::unique_ptr<ByteSink> page;
  Writer pageOut{[&](std::string_view text, std::string* error) { return page->Write(text, error); }, {}};
  if (!options.pagePath.empty()) {
    std::string error;
    page = io.create(options.pagePath, &error);
    if (page == nullptr) {
      io.error(error);
      return 2;
    }
  }
  const std::unique_ptr<SummaryOutput> text = MakeSummaryOutput(options.format, std::ref(out));
  const std::unique_ptr<SummaryOutput> pageText =
      page != nullptr
          ? MakeSummaryPage(std::ref(pageOut), {io.now(), kProgramVersion, paths, options.allSockets, io.localTime})
          : nullptr;
  std::vector<SummaryOutput*> outputs = {text.get()};
  if (pageText != nullptr) outputs.push_back(pageText.get());
  SummaryCollector collector(outputs);

  std::vector<FileQueue> queues(paths.size());
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min<size_t>(paths.size(), options.threads > 0 ? options.threads : cores);
  std::atomic<size_t> next{0};
  std::vector<std::thread> readers;
  // The files are taken in their order, so that every file before the one
  // summed up next has its reader: none waits on a file no one reads.
  for (size_t t = 0; t < threads; ++t) {
    readers.emplace_back([&] {
      for (size_t i = next++; i < paths.size(); i = next++) ReadFile(paths[i], io, outputs, queues[i]);
    });
  }
  std::vector<RunSummary> runs;  // a batch taken, its room kept for the next
  for (FileQueue& q : queues) {
    while (true) {
      bool done = false;
      {
        std::unique_lock lock(q.mutex);
        if (!q.done && q.runs.empty()) {
          // Nothing more at hand: what was summed up is seen before the wait.
          lock.unlock();
          collector.Flush();
          lock.lock();
        }
        q.changed.wait(lock, [&] { return q.done || !q.runs.empty(); });
        runs.swap(q.runs);
        done = q.done && runs.empty();
        q.changed.notify_all();
      }
      for (const RunSummary& run : runs) collector.Add(run);
      {
        // Handed back for the reader's next runs, unless it has not taken the last.
        const std::lock_guard lock(q.mutex);
        if (q.spare.empty() && !q.done) q.spare.swap(runs);
      }
      runs.clear();
      if (done) break;
    }
    if (!q.error.empty()) {
      io.error(q.error);
      status = 2;
    }
    if (q.opened) {
      collector.AddFile(q.lines);
    } else {
      collector.FileNotRead();
    }
  }
  for (std::thread& t : readers) t.join();
  const SummaryTotals& totals = collector.Finish();
  if (options.format == SummaryFormat::Csv) {
    // The rows are the runs alone: the runs left out are named here.
    for (const LeftOut& l : totals.leftOutFirst) {
      io.error("left out " + (l.id.empty() ? std::string("the run") : "run " + l.id) + " at " + l.where +
               ": read before at " + l.readAt);
    }
    if (totals.leftOut > totals.leftOutFirst.size()) {
      io.error("left out " + std::to_string(totals.leftOut - totals.leftOutFirst.size()) + " more runs read twice");
    }
  }
  if (totals.total.runs == 0 && status == 0) io.error("no run in the reports: no start record was read");
  if (page != nullptr) {
    std::string error;
    if (pageOut.error.empty() && !page->Close(&error)) pageOut.error = error;
    if (!pageOut.error.empty()) {
      io.error(pageOut.error);
      status = 2;
    }
  }
  if (!out.error.empty()) {
    io.error(out.error);
    status = 2;
  }
  return std::max(status, totals.Status());
}

}  // namespace qz
