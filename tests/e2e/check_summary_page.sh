#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The page of qzcheck --summary --html in a real browser: it is one file that
# fetches nothing and runs no script, what came from the reports is escaped,
# and headless Chromium draws the boxes' table first, then the socket of each
# box that failed with the pins coloured on one scale by their failures (the
# pixels at the pins of the screenshot are read back).
#   check_summary_page.sh QZCHECK
set -euo pipefail
qzcheck=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The page's times are the host's local time, with its zone.
export TZ=CET-1CEST,M3.5.0,M10.5.0/3

# A loop of box LABEL: PASSES passes, those listed failing at step 3 with the pin given.
#   loop ID LABEL DEVICE PASSES PASS:PIN...
loop() {
  local id=$1 label=$2 device=$3 passes=$4 p s pin
  shift 4
  printf '{"event":"start","time":"2026-12-23T20:00:00.000Z","run":"%s","schema":2,"version":"1.1.0","backend":"ppdev","address":"0x378","variant":1,"mode":"loop","label":"%s","host":"line-3","device":"%s"}\n' "$id" "$label" "$device"
  for ((p = 1; p <= passes; p++)); do
    pin=
    for s in "$@"; do [ "${s%%:*}" = "$p" ] && pin=${s#*:}; done
    if [ -n "$pin" ]; then
      printf '{"event":"step","time":"2026-12-23T21:00:00.000Z","run":"%s","pass":%d,"step":3,"name":"GND pins test","result":"bad","pin":%d,"register":"0xE2","expected":"0xF7","read":"0xFF","suspects":[%d]}\n' "$id" "$p" "$pin" "$pin"
      printf '{"event":"pass","time":"2026-12-23T21:00:01.000Z","run":"%s","pass":%d,"result":"bad"}\n' "$id" "$p"
    else
      printf '{"event":"pass","time":"2026-12-23T21:00:01.000Z","run":"%s","pass":%d,"result":"ok"}\n' "$id" "$p"
    fi
  done
  printf '{"event":"end","time":"2026-12-24T06:00:00.000Z","run":"%s","result":"fail","passes":0,"seconds":36000}\n' "$id"
}
{
  loop a1 'SN-1 <script>alert(1)</script> & \"co\"' /dev/parport0 40 3:20 9:20 17:20 30:20 31:21
  loop b1 'SN-2' /dev/parport1 10 4:5
  loop c1 'SN-3' /dev/parport2 5
} >"$tmp/line.jsonl"

status=0
"$qzcheck" --summary --html="$tmp/page.html" "$tmp/line.jsonl" >/dev/null || status=$?
[ "$status" = 1 ] || fail "--summary --html exits with $status, not 1 for failed runs"
page=$(cat "$tmp/page.html")
for bad in '<script' 'http:' 'https:' 'src=' 'url(' '@import' '<link'; do
  [[ $page != *"$bad"* ]] || fail "the page holds '$bad': it must fetch and run nothing"
done
[[ $page == *'SN-1 &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;co&quot;'* ]] ||
  fail "the label is not HTML-escaped on the page"
echo "ok the page is one file, fetches nothing and escapes what the reports hold"
version=$("$qzcheck" --version | head -1)
[[ $page == *"by qzcheck ${version##* } from 1 report: <code>$tmp/line.jsonl</code>"* ]] ||
  fail "the page does not say which qzcheck made it from which report"
[[ $page == *'(CET, UTC+0100)'* && $page == *'>2026-12-23 21:00:00 CET<'* ]] ||
  fail "the page's times are not in the local time of TZ=$TZ with its zone"
[[ $page != *'SN-3: failures at each pin'* ]] || fail "the socket of a box without failures is drawn"
"$qzcheck" --summary --html="$tmp/all.html" --sockets=all "$tmp/line.jsonl" >/dev/null || true
[[ $(cat "$tmp/all.html") == *'SN-3: failures at each pin'* ]] || fail "--sockets=all leaves a box's socket out"
echo "ok the page says what made it, its times are local with the zone, and clean sockets only when asked"

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "skipped: chromium is not installed (./qz test installs it as root: apt-get install chromium)"
  exit 77
fi
command -v python3 >/dev/null || { echo "skipped: python3 is not installed, which reads the screenshot"; exit 77; }
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
mkdir "$tmp/profile"
timeout 120 "$browser" --headless --disable-gpu "${sandbox[@]}" --disable-background-networking \
  --disable-component-update --disable-sync --no-first-run --user-data-dir="$tmp/profile" \
  --hide-scrollbars --window-size=1200,1400 --screenshot="$tmp/page.png" "file://$tmp/page.html" \
  >"$tmp/browser.log" 2>&1 || true
[ -s "$tmp/page.png" ] || fail "chromium made no screenshot: $(tail -3 "$tmp/browser.log")"
[ -n "${QZ_KEEP_SCREENSHOT:-}" ] && cp "$tmp/page.png" "$QZ_KEEP_SCREENSHOT"

python3 - "$tmp/page.png" <<'PY'
import struct, sys, zlib

def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and ctype in (2, 6), "an 8-bit RGB or RGBA PNG"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = 4 if ctype == 6 else 3
    raw, stride = zlib.decompress(idat), w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, lambda x, y: tuple(rows[y][x * bpp:x * bpp + 3])

w, h, px = read_png(sys.argv[1])
near = lambda a, b: all(abs(p - q) <= 12 for p, q in zip(a, b))
BODY, GREY, RED, YELLOW = (0x37, 0x47, 0x4f), (0xe6, 0xe6, 0xe6), (0xd3, 0x2f, 0x2f), (0xff, 0xd5, 0x4f)
FAILED_ROW = (0xfb, 0xea, 0xea)
# The boxes' table is shown first: its failed rows come above every socket.
first_row = min((y for y in range(h) if near(px(40, y), FAILED_ROW)), default=None)
if first_row is None:
    sys.exit("FAIL: no row of a failed box in the screenshot's left margin")
# The sockets: the runs of columns that hold the socket's body colour.
cols = [x for x in range(w) if any(near(px(x, y), BODY) for y in range(0, h, 4))]
spans = []
for x in cols:
    if spans and x == spans[-1][1] + 1: spans[-1][1] = x
    else: spans.append([x, x])
spans = [s for s in spans if s[1] - s[0] > 50]
if len(spans) != 2:
    sys.exit("FAIL: %d sockets drawn, not one for each of the 2 boxes" % len(spans))
failed = 0
for (x0, x1), pins in zip(spans, [{20: RED, 21: YELLOW, 1: GREY, 40: GREY, 5: GREY},
                                  {5: YELLOW, 20: GREY, 36: GREY}]):
    # The body's rows: the longest run of body colour down the socket's middle.
    y0 = y1 = run = 0
    for y in range(h):
        run = run + 1 if near(px((x0 + x1) // 2, y), BODY) else 0
        if run > y1 - y0: y0, y1 = y - run + 1, y
    sx, sy = (x1 - x0 + 1) / 140.0, (y1 - y0 + 1) / 540.0
    if y0 < first_row:
        print("FAIL: the socket at x %d (y %d) is above the boxes' table (y %d)" % (x0, y0, first_row)); failed = 1
    if abs(sy / sx - 1) > 0.05:
        print("FAIL: the socket at x %d is %dx%d px, not drawn to scale" % (x0, x1 - x0 + 1, y1 - y0 + 1)); failed = 1
    for pin, want in pins.items():
        row = pin - 1 if pin <= 20 else 40 - pin
        cx, cy = (90 if pin <= 20 else 170), 85 + 25 * row
        got = px(int(x0 + (cx - 60) * sx), int(y0 + (cy - 60) * sy))
        if not near(got, want):
            print("FAIL: pin %d of the socket at x %d is %s, not %s" % (pin, x0, got, want)); failed = 1
if failed: sys.exit(1)
print("ok each box's socket is drawn, its pins coloured by their failures (%dx%d screenshot)" % (w, h))
PY
