// SPDX-License-Identifier: GPL-2.0-or-later
// The summary as one self-contained HTML page (inline CSS and SVG, nothing
// fetched, no script): the runs as a table as they come, each burn-in's
// failures over its passes by pin, and at the end each box's socket coloured
// by how often each pin was the suspect. The page is written as a stream; the
// parts written last are shown first (CSS order).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/summary.h"
#include "selftest/evidence.h"

namespace qz {

namespace {

std::string Html(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// From pale yellow (a few) to red (the most); grey for none.
std::string Heat(uint64_t n, uint64_t most) {
  if (n == 0 || most == 0) return "#e6e6e6";
  const double f = most == 1 ? 1.0 : static_cast<double>(n - 1) / static_cast<double>(most - 1);
  const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", mix(0xff, 0xd3), mix(0xd5, 0x2f), mix(0x4f, 0x2f));
  return buf;
}

constexpr const char* kStyle = R"(<style>
body{font:14px/1.4 sans-serif;margin:16px;color:#222;background:#fff}
main{display:flex;flex-direction:column;gap:16px}
h1{order:0;font-size:20px;margin:0}
.totals{order:1}.sockets{order:2;display:flex;flex-wrap:wrap;gap:24px}.runs{order:3}
h2{font-size:16px;margin:0 0 8px}
table{border-collapse:collapse}
th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;vertical-align:top}
th{background:#eee}
tr.pass td{background:#eaf6ea}tr.bad td{background:#fbeaea}
tr.plot td{background:#fff}
figure{margin:0}figcaption{font-weight:bold;margin-bottom:4px}
</style>)";

class PageOutput : public SummaryOutput {
 public:
  explicit PageOutput(Write write) : write_(std::move(write)) {
    out_ += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>qzcheck summary</title>\n";
    out_ += kStyle;
    out_ += "</head><body><main>\n<h1>QZ-9100 self-test reports</h1>\n";
    out_ +=
        "<section class=\"runs\"><h2>Runs</h2><table><thead><tr><th>#</th><th>run</th><th>label</th>"
        "<th>meta</th><th>host</th><th>device</th><th>backend</th><th>started</th><th>ended</th><th>passes</th>"
        "<th>failed</th><th>result</th><th>first failure</th><th>suspects</th></tr></thead><tbody>\n";
  }

  void Run(const RunSummary& run, uint64_t number) override {
    const Tally& t = run.tally;
    const std::string result = run.ended ? run.endResult : "cut short";
    std::string first, suspects;
    if (t.first) {
      first = "pass " + std::to_string(t.first->pass) + ", step " + std::to_string(t.first->step);
      if (t.first->pin != 0) first += ", pin " + std::to_string(t.first->pin);
      for (const int p : t.first->suspects) {
        if (!suspects.empty()) suspects += ' ';
        suspects += std::to_string(p);
      }
    }
    // The keys of --meta, "operator=Ann; order=WO-17".
    std::string meta;
    for (const auto& [key, value] : run.meta) meta += (meta.empty() ? "" : "; ") + key + "=" + value;
    out_ += std::string("<tr class=\"") + (run.Passed() ? "pass" : "bad") + "\">";
    for (const std::string& cell : {std::to_string(number), run.id, run.label, meta, run.host, run.device, run.backend,
                                    run.time, run.ended ? run.endTime : run.lastTime, std::to_string(t.passes),
                                    std::to_string(t.bad), result, first, suspects}) {
      out_ += "<td>" + Html(cell) + "</td>";
    }
    out_ += "</tr>\n";
    if (!run.plot.pins.empty() && t.passes > 1) Plot(run);
    if (out_.size() >= kFlushBytes) Flush();
  }

  void End(const SummaryTotals& s) override {
    out_ += "</tbody></table></section>\n";
    const Tally& t = s.total;
    out_ += "<section class=\"totals\"><h2>Total</h2><p>" + Count(t.runs, "run", "runs") + " in " +
            Count(s.files, "report", "reports") + ", " + std::to_string(s.passed) + " passed, " +
            std::to_string(t.runs - s.passed) + " not; " + Count(t.passes, "pass", "passes") + ", " +
            std::to_string(t.bad) + " failed";
    if (s.leftOut > 0) out_ += "; " + std::to_string(s.leftOut) + " runs read twice left out";
    if (s.lines.notRead > 0) out_ += "; " + std::to_string(s.lines.notRead) + " lines not read";
    if (s.filesNotRead > 0) out_ += "; " + std::to_string(s.filesNotRead) + " files could not be read";
    out_ += ".</p></section>\n<section class=\"sockets\">\n";
    // One socket a box: the failures of two boxes are never drawn on one.
    for (const BoxTally& b : s.boxes) {
      const std::string name = b.box.empty() ? (s.boxes.size() == 1 ? "All runs" : "Runs with no label") : b.box;
      Socket(name, b.tally);
    }
    out_ += "</section>\n</main></body></html>\n";
    Flush();
  }

  void Flush() override {
    if (out_.empty()) return;
    write_(out_);
    out_.clear();
  }

 private:
  // The 40-pin ZIF socket seen from above, as the program draws it: pin 1 at
  // the top left, 1-20 down the left row, 21-40 up the right, the lever at the top.
  void Socket(const std::string& name, const Tally& t) {
    uint32_t most = 0;
    for (int pin = 1; pin <= kSocketPins; ++pin) most = std::max(most, t.blamed[pin]);
    out_ += "<figure><figcaption>" + Html(name) + ": failures at each pin (" + Count(t.runs, "run", "runs") + ", " +
            Count(t.bad, "failed pass", "failed passes") + ")</figcaption>\n";
    out_ +=
        "<svg width=\"260\" height=\"660\" viewBox=\"0 0 260 660\" "
        "role=\"img\">\n"
        "<rect x=\"168\" y=\"8\" width=\"14\" height=\"56\" rx=\"4\" fill=\"#90a4ae\"/>"
        "<rect x=\"60\" y=\"60\" width=\"140\" height=\"540\" rx=\"6\" fill=\"#37474f\"/>"
        "<circle cx=\"74\" cy=\"70\" r=\"4\" fill=\"#ffffff\"/>\n";
    for (int row = 0; row < kSocketSide; ++row) {
      const int y = 85 + 25 * row;
      for (const int pin : {row + 1, kSocketPins - row}) {
        const bool left = pin <= kSocketSide;
        const int x = left ? 90 : 170;
        char buf[400];
        std::snprintf(buf, sizeof buf,
                      "<circle cx=\"%d\" cy=\"%d\" r=\"9\" fill=\"%s\" stroke=\"#111\"><title>pin %d: %u</title>"
                      "</circle><text x=\"%d\" y=\"%d\" font-size=\"12\" text-anchor=\"%s\">%d</text>",
                      x, y, Heat(t.blamed[pin], most).c_str(), pin, t.blamed[pin], left ? 52 : 208, y + 4,
                      left ? "end" : "start", pin);
        out_ += buf;
        if (t.blamed[pin] > 0) {
          std::snprintf(buf, sizeof buf,
                        "<text x=\"%d\" y=\"%d\" font-size=\"11\" fill=\"#fff\" text-anchor=\"%s\">%u</text>",
                        left ? 104 : 156, y + 4, left ? "start" : "end", t.blamed[pin]);
          out_ += buf;
        }
      }
      out_ += "\n";
    }
    // The scale: none, one, the most.
    out_ +=
        "<rect x=\"60\" y=\"620\" width=\"16\" height=\"16\" fill=\"#e6e6e6\" stroke=\"#111\"/>"
        "<text x=\"80\" y=\"633\" font-size=\"12\">0</text>";
    if (most > 1) {
      out_ += "<rect x=\"110\" y=\"620\" width=\"16\" height=\"16\" fill=\"" + Heat(1, most) +
              "\" stroke=\"#111\"/><text x=\"130\" y=\"633\" font-size=\"12\">1</text>";
    }
    if (most > 0) {
      out_ += "<rect x=\"160\" y=\"620\" width=\"16\" height=\"16\" fill=\"" + Heat(most, most) +
              "\" stroke=\"#111\"/><text x=\"180\" y=\"633\" font-size=\"12\">" + std::to_string(most) + "</text>";
    }
    out_ += "\n</svg></figure>\n";
  }

  // A burn-in's failures over its passes: a row for each pin, a column for each stretch of passes.
  void Plot(const RunSummary& run) {
    const FailurePlot& p = run.plot;
    constexpr int kLeft = 64, kCell = 8, kRow = 16;
    const auto columns = static_cast<int>((p.lastPass + p.binPasses - 1) / p.binPasses);
    uint32_t most = 0;
    for (const auto& [pin, bins] : p.pins) most = std::max(most, *std::max_element(bins.begin(), bins.end()));
    const int height = kRow * static_cast<int>(p.pins.size()) + 28;
    const int width = kLeft + kCell * static_cast<int>(FailurePlot::kPlotBins) + 40;
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "<tr class=\"plot\"><td colspan=\"14\"><figure><figcaption>Failures over the passes, by pin "
                  "(%u passes, %u a column)</figcaption><svg width=\"%d\" "
                  "height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\">",
                  p.lastPass, p.binPasses, width, height, width, height);
    out_ += buf;
    int row = 0;
    for (const auto& [pin, bins] : p.pins) {
      const int y = row * kRow;
      std::snprintf(buf, sizeof buf,
                    "<text x=\"%d\" y=\"%d\" font-size=\"12\" text-anchor=\"end\">pin %d</text>"
                    "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#f4f4f4\"/>",
                    kLeft - 6, y + 12, pin, kLeft, y + 2, kCell * columns, kRow - 4);
      out_ += buf;
      for (int c = 0; c < columns; ++c) {
        if (bins[static_cast<size_t>(c)] == 0) continue;
        const uint32_t from = static_cast<uint32_t>(c) * p.binPasses + 1;
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"><title>pin %d: %u in passes "
                      "%u-%u</title></rect>",
                      kLeft + c * kCell, y + 2, kCell - 1, kRow - 4, Heat(bins[static_cast<size_t>(c)], most).c_str(),
                      pin, bins[static_cast<size_t>(c)], from, std::min(p.lastPass, from + p.binPasses - 1));
        out_ += buf;
      }
      ++row;
    }
    const int axis = row * kRow + 4;
    std::snprintf(buf, sizeof buf, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#444\"/>", kLeft, axis,
                  kLeft + kCell * columns, axis);
    out_ += buf;
    // A short axis takes one label: two at its ends would run into each other.
    constexpr int kTwoLabels = 90;
    if (kCell * columns < kTwoLabels) {
      std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"%d\" font-size=\"11\">passes 1-%u</text>", kLeft, axis + 14,
                    p.lastPass);
    } else {
      std::snprintf(buf, sizeof buf,
                    "<text x=\"%d\" y=\"%d\" font-size=\"11\">pass 1</text>"
                    "<text x=\"%d\" y=\"%d\" font-size=\"11\" text-anchor=\"end\">pass %u</text>",
                    kLeft, axis + 14, kLeft + kCell * columns, axis + 14, p.lastPass);
    }
    out_ += buf;
    out_ += "</svg></figure></td></tr>\n";
  }

  Write write_;
  std::string out_;
};

}  // namespace

std::unique_ptr<SummaryOutput> MakeSummaryPage(SummaryOutput::Write write) {
  return std::make_unique<PageOutput>(std::move(write));
}

}  // namespace qz
