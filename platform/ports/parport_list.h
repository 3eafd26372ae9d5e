// SPDX-License-Identifier: GPL-2.0-or-later
// The parallel ports the kernel lists in /proc/sys/dev/parport, and whether
// their ppdev nodes can be opened by this user.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/ports/ppdev_port.h"

namespace qz {

struct ParportInfo {
  enum class Access {
    Ready,         // the node opens and no other driver is registered on the port
    NoNode,        // no /dev/parportN: ppdev is not loaded
    NoPermission,  // open refused (EACCES, EPERM)
    NoPort,        // the node has no port behind it (ENXIO, ENODEV)
    Held,          // another driver is registered on the port (lp, say)
    Other,         // open failed otherwise (openErr)
  };
  int number = 0;                    // N of parportN
  std::string node;                  // "/dev/parportN"
  std::optional<unsigned> base;      // the I/O address of base-addr
  std::optional<unsigned> high;      // its second number: the second range (a PCI card's ECR is there)
  std::string modes;                 // "PCSPP,TRISTATE,..."; empty when unknown
  std::vector<std::string> holders;  // the other drivers registered on the port
  Access access = Access::Ready;
  int openErr = 0;
};

// The ports under `root` (empty: this machine; otherwise a folder holding
// proc/sys/dev/parport and dev as the machine does), in order of N. Nodes
// are opened through `sys` to see whether they can be, and closed at once;
// nothing is claimed, so nothing reaches the port.
std::vector<ParportInfo> ScanParports(const std::string& root, PpdevSys& sys);

// The devices registered on parport N under `root` (its folders in
// /proc/sys/dev/parport/parportN/devices), in name order.
std::vector<std::string> ParportHolders(const std::string& root, int n);

}  // namespace qz
