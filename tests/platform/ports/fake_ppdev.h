// SPDX-License-Identifier: GPL-2.0-or-later
// A stand-in for the kernel side of ppdev: device nodes with scripted
// behaviour, proc files, and a log of every call in a readable form.
#pragma once
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ports/ppdev_port.h"

namespace qz::test {

class FakePpdevSys : public PpdevSys {
 public:
  struct NodeScript {
    int openErr = 0;   // errno of open, 0: it opens
    int exclErr = 0;   // errno of PPEXCL
    int claimErr = 0;  // errno of PPCLAIM
    int modesErr = 0;  // errno of PPGETMODES
    unsigned int modes = 0;
    uint8_t status = 0x78;
    int writeErr = 0;  // errno of PPWDATA and PPWCONTROL (a port that went away)
  };

  std::map<std::string, NodeScript> nodes;
  std::map<std::string, std::string> files;
  std::map<int, std::vector<std::string>> holders;  // parport N -> the devices registered on it
  std::vector<UsbPrinter> usb;
  std::vector<std::string> log;

  // A parport N at `base` with its node; returns the node's script.
  NodeScript& AddParport(int n, uint16_t base) {
    files[ParportBaseAddrPath(n)] = std::to_string(base) + "\t" + std::to_string(base + 0x400) + "\n";
    return nodes["/dev/parport" + std::to_string(n)];
  }

  int Open(const std::string& path) override {
    log.push_back("open " + path);
    auto it = nodes.find(path);
    if (it == nodes.end()) return -ENOENT;
    if (it->second.openErr != 0) return -it->second.openErr;
    const int fd = nextFd_++;
    fdPath_[fd] = path;
    return fd;
  }

  int Ioctl(int fd, unsigned long request, void* arg) override {
    const NodeScript& node = nodes.at(fdPath_.at(fd));
    const std::string head = "ioctl " + fdPath_.at(fd) + " ";
    char value[8] = "";
    int err = 0;
    std::string name;
    if (request == PPEXCL) {
      name = "PPEXCL";
      err = node.exclErr;
    } else if (request == PPCLAIM) {
      name = "PPCLAIM";
      err = node.claimErr;
    } else if (request == PPRELEASE) {
      name = "PPRELEASE";
    } else if (request == PPGETMODES) {
      name = "PPGETMODES";
      err = node.modesErr;
      if (err == 0) *static_cast<unsigned int*>(arg) = node.modes;
    } else if (request == PPWDATA || request == PPWCONTROL) {
      name = request == PPWDATA ? "PPWDATA" : "PPWCONTROL";
      err = node.writeErr;
      std::snprintf(value, sizeof value, " %02X", *static_cast<unsigned char*>(arg));
    } else if (request == PPDATADIR) {
      name = "PPDATADIR";
      std::snprintf(value, sizeof value, " %d", *static_cast<int*>(arg));
    } else if (request == PPRSTATUS) {
      name = "PPRSTATUS";
      *static_cast<unsigned char*>(arg) = node.status;
    } else if (request == PPRDATA || request == PPRCONTROL) {
      name = request == PPRDATA ? "PPRDATA" : "PPRCONTROL";
      *static_cast<unsigned char*>(arg) = 0;
    } else {
      name = "unknown";
      err = EINVAL;
    }
    log.push_back(head + name + value);
    return -err;
  }

  void Close(int fd) override {
    log.push_back("close " + fdPath_.at(fd));
    fdPath_.erase(fd);
  }

  std::optional<std::string> ReadFile(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }

  std::vector<std::string> Holders(int n) override {
    auto it = holders.find(n);
    return it == holders.end() ? std::vector<std::string>{} : it->second;
  }
  std::vector<UsbPrinter> UsbPrinters() override { return usb; }

  int OpenDescriptors() const { return static_cast<int>(fdPath_.size()); }

  // Log entries that start with the prefix.
  std::vector<std::string> Matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }

  // Log entries from `from` on.
  std::vector<std::string> Since(size_t from) const {
    return std::vector<std::string>(log.begin() + static_cast<long>(from), log.end());
  }

 private:
  int nextFd_ = 10;
  std::map<int, std::string> fdPath_;
};

}  // namespace qz::test
