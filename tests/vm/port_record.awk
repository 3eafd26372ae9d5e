# SPDX-License-Identifier: GPL-2.0-or-later
# Holds one qzcheck run's port trace (QZCHECK_TRACE in the guest) against
# QEMU's own record of its printer port's accesses (-trace parallel_ioport_*,
# log backend), and prints one line: "same: ..." or "differs: ...".
#   awk -v path=direct|ppdev -v run=K -f port_record.awk RECORD TRACE
# The guest marks each run in the record with a write of B0 before it and E0
# after it to the status register, which no backend writes; run K is the K-th
# marked stretch. The record names registers by offset (addr 0x00-0x07, the
# ECP registers at +0x400 as [ECP]); the port is 0x378.
#   direct: the stretch is the trace's accesses, in order, value for value.
#   ppdev:  the trace's accesses are in the stretch in order; the data and
#           status values are the same, a control write carries the same four
#           line bits (the kernel writes the register's other bits from its
#           own copy); what else is there must be control writes of the
#           kernel's, which the line names with their count and place.

function hexval(s, v, i, c) {
  sub(/^0x/, "", s)
  s = toupper(s)
  v = 0
  for (i = 1; i <= length(s); i++) {
    c = index("0123456789ABCDEF", substr(s, i, 1))
    if (c == 0) return -1
    v = v * 16 + c - 1
  }
  return v
}

# "in 0379 17" -> its parts
function parts(line, a) { return split(line, a, " ") }

function same_access(rec, prog, r, p) {
  if (rec == prog) return 1
  if (path != "ppdev") return 0
  parts(rec, r)
  parts(prog, p)
  if (r[1] != "out" || p[1] != "out" || r[2] != "037A" || p[2] != "037A") return 0
  return hexval(r[3]) % 16 == hexval(p[3]) % 16
}

FNR == NR {
  line = $0
  if (line !~ /parallel_ioport_(read|write)/) next
  sub(/^.*parallel_ioport_(read|write) /, "", line)
  # line: "write [HW] addr 0x02 val 0xe4"
  n = split(line, f, " ")
  if (n < 6) next
  dir = f[1] == "read" ? "in" : "out"
  addr = hexval(f[4])
  val = hexval(f[6])
  if (f[2] == "[HW]" && dir == "out" && addr == 1 && (val == 176 || val == 224)) {
    if (val == 176) { stretch++; inside = stretch == run } else inside = 0
    next
  }
  if (!inside) next
  port = (f[2] == "[ECP]" ? 1912 : 888) + addr
  rec[++nrec] = sprintf("%s %04X %02X", dir, port, val)
  next
}

/^(in|out) / { prog[++nprog] = $0 }

END {
  if (stretch < run) { print "differs: QEMU's record has no stretch " run " marked by the guest"; exit }
  if (path != "ppdev") {
    for (i = 1; i <= nrec || i <= nprog; i++) {
      if (rec[i] != prog[i]) {
        printf "differs: access %d of %d is '%s' in the trace, '%s' in QEMU's record (%d accesses)\n", i, nprog, prog[i], rec[i], nrec
        exit
      }
    }
    printf "same: QEMU's record holds the run's %d accesses in order and value for value, and nothing else\n", nprog
    exit
  }
  j = 1
  lines = 0
  for (i = 1; i <= nrec; i++) {
    if (j <= nprog && same_access(rec[i], prog[j])) {
      if (rec[i] != prog[j]) {
        parts(rec[i], r)
        parts(prog[j], p)
        pair = p[3] " as " r[3]
        if (!(pair in written)) pairs[++npairs] = pair
        written[pair]++
      }
      j++
      continue
    }
    parts(rec[i], r)
    if (r[1] != "out" || r[2] != "037A") {
      printf "differs: QEMU's record has '%s', which the trace does not have, before the run's access %d ('%s')\n", rec[i], j, prog[j]
      exit
    }
    where = j == 1 ? "before the run's first access" : (j > nprog ? "after its last" : "during the run")
    key = where ": " rec[i]
    if (!(key in extra)) order[++nkeys] = key
    extra[key]++
    nextra++
  }
  if (j <= nprog) {
    printf "differs: the run's access %d of %d ('%s') is not in QEMU's record after the ones before it\n", j, nprog, prog[j]
    exit
  }
  said = ""
  for (k = 1; k <= nkeys; k++) said = said (k > 1 ? ", " : "") extra[order[k]] " x " order[k]
  as = ""
  for (k = 1; k <= npairs; k++) as = as (k > 1 ? ", " : "") pairs[k] " (" written[pairs[k]] ")"
  printf "same: QEMU's record holds the run's %d accesses in order, data and status value for value, the control writes with their four line bits%s; and %d more control writes: %s\n", nprog, npairs ? " (the kernel wrote " as ")" : "", nextra, nextra ? said : "none"
}
