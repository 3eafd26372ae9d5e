// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuse/served_file.h"

#define FUSE_USE_VERSION 35
#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <fuse3/fuse_log.h>
#include <grp.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "fuse/caller_core.h"
#include "platform/host/decimal.h"
#include "platform/host/mount_table.h"

namespace qz {

namespace {

// The path of `dir` from the root, found through its parent, so that a dead
// mount (which cannot be looked at itself) still has one.
std::optional<std::string> AbsolutePath(std::string dir, int* err) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const size_t slash = dir.rfind('/');
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  std::string base = slash == std::string::npos ? dir : dir.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") {
    parent = dir;
    base.clear();
  }
  char resolved[PATH_MAX];
  if (::realpath(parent.c_str(), resolved) == nullptr) {
    *err = errno;
    return std::nullopt;
  }
  std::string path = resolved;
  if (!base.empty()) path += (path == "/" ? "" : "/") + base;
  return path;
}

// The mount at `path` itself; nothing when none is.
std::optional<Mount> MountAt(const std::string& path) {
  std::ifstream in(kMountTablePath);
  const std::string table{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::optional<Mount> mount = MountHolding(table, path);
  if (mount && mount->point != path) return std::nullopt;
  return mount;
}

// Whether the FUSE server of the mount at `path` has gone. The kernel keeps
// a mount's attributes for as long as its server said, so a stat may still
// answer from them; statfs always asks the server, and fails with ENOTCONN
// (ECONNABORTED once aborted) when the server's connection is gone.
bool StatfsFindsNoServer(const std::string& path) {
  struct statfs fs {};
  return ::statfs(path.c_str(), &fs) != 0 && (errno == ENOTCONN || errno == ECONNABORTED);
}

// A number among a mount's options ("user_id=1000"); nothing without it.
std::optional<uint64_t> NumberOption(std::string_view options, std::string_view key) {
  for (size_t from = 0; from <= options.size();) {
    const size_t comma = std::min(options.find(',', from), options.size());
    const std::string_view option = options.substr(from, comma - from);
    if (option.size() > key.size() && option.substr(0, key.size()) == key && option[key.size()] == '=') {
      return ParseDecimal(option.substr(key.size() + 1));
    }
    from = comma + 1;
  }
  return std::nullopt;
}

bool ServerGone(const std::string& path, const Mount& mount) {
  // The kernel lets only the mount's user reach its server (statfs answers
  // anyone else without asking it): root asks as that user, from a child.
  const std::optional<uint64_t> uid = NumberOption(mount.superOptions, "user_id");
  const std::optional<uint64_t> gid = NumberOption(mount.superOptions, "group_id");
  if (::geteuid() != 0 || !uid || !gid || (*uid == ::getuid() && *gid == ::getgid())) {
    return StatfsFindsNoServer(path);
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const auto u = static_cast<uid_t>(*uid);
    const auto g = static_cast<gid_t>(*gid);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(g, g, g) != 0 || ::setresuid(u, u, u) != 0) ::_exit(2);
    ::_exit(StatfsFindsNoServer(path) ? 1 : 0);
  }
  int status = 0;
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// Whether the directory `dir` holds nothing; false when it holds something,
// and when it cannot be read, with errno in *err.
bool EmptyDirectory(const std::string& dir, int* err) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    *err = errno;
    return false;
  }
  bool empty = true;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(d);
  return empty;
}

// The server's state, reached from libfuse's callbacks through the context.
struct Server {
  ServedFile& file;
  std::string filePath;  // "/parport0"
  CoreFollower& follower;
};

Server& Current() { return *static_cast<Server*>(fuse_get_context()->private_data); }

// The server for a request to the file, the thread kept on its caller's CPU.
Server& Serving() {
  const fuse_context* context = fuse_get_context();
  Server& server = *static_cast<Server*>(context->private_data);
  server.follower.Request(context->pid);
  return server;
}

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
  (void)conn;
  cfg->direct_io = 1;  // every read and write reaches the file
  cfg->attr_timeout = 3600;
  cfg->entry_timeout = 3600;
  return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  (void)fi;
  std::memset(st, 0, sizeof *st);
  st->st_uid = ::getuid();
  st->st_gid = ::getgid();
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (Current().filePath == path) {
    st->st_mode = S_IFREG | 0660;
    st->st_nlink = 1;
    return 0;
  }
  return -ENOENT;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, fuse_file_info* fi,
            fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  if (std::strcmp(path, "/") != 0) return -ENOTDIR;
  const fuse_fill_dir_flags none{};
  fill(buf, ".", nullptr, 0, none);
  fill(buf, "..", nullptr, 0, none);
  fill(buf, Current().filePath.c_str() + 1, nullptr, 0, none);
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  Server& server = Serving();
  if (server.filePath != path) return -ENOENT;
  const int handle = server.file.Open();
  if (handle < 0) return handle;
  fi->fh = static_cast<uint64_t>(handle);
  fi->direct_io = 1;
  fi->nonseekable = 1;
  return 0;
}

int Release(const char* path, fuse_file_info* fi) {
  (void)path;
  Current().file.Release(static_cast<int>(fi->fh));
  return 0;
}

int Read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  (void)path;
  (void)offset;
  const long n = Serving().file.Read(static_cast<int>(fi->fh), {reinterpret_cast<uint8_t*>(buf), size});
  return static_cast<int>(n);
}

int Write(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  (void)path;
  (void)offset;
  const long n = Serving().file.Write(static_cast<int>(fi->fh), {reinterpret_cast<const uint8_t*>(buf), size});
  return static_cast<int>(n);
}

int Ioctl(const char* path, unsigned int cmd, void* arg, fuse_file_info* fi, unsigned int flags, void* data) {
  (void)path;
  (void)arg;
  if ((flags & FUSE_IOCTL_COMPAT) != 0) return -ENOSYS;
  // The argument's size and direction as the number encodes them (the
  // kernel's generic layout: direction in the top two bits, size below).
  const size_t size = (cmd >> 16) & 0x3FFF;
  const bool moves = (cmd >> 30) != 0 && data != nullptr;
  return Serving().file.Ioctl(static_cast<int>(fi->fh), cmd, {static_cast<uint8_t*>(data), moves ? size : 0});
}

// libfuse's own messages, as the program's lines on stderr.
__attribute__((format(printf, 2, 0))) void LogLine(fuse_log_level level, const char* fmt, va_list ap) {
  (void)level;
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '\n') text[--n] = '\0';
  std::fprintf(stderr, "qzbox: %s\n", text);
}

}  // namespace

MountPointCheck CheckMountPoint(const std::string& dir, const std::string& name) {
  MountPointCheck check;
  int err = 0;
  const std::optional<std::string> path = AbsolutePath(dir, &err);
  if (!path) {
    check.state = err == ENOENT || err == ENOTDIR ? MountPointState::Missing : MountPointState::Unreachable;
    check.err = err;
    return check;
  }
  // The mount table first: a dead mount may still answer a stat.
  if (const std::optional<Mount> mount = MountAt(*path)) {
    check.fsType = mount->fsType;
    if (!IsFuseMount(mount->fsType) || !ServerGone(*path, *mount)) {
      check.state = MountPointState::Mounted;
    } else {
      check.state = mount->fsType == "fuse." + name ? MountPointState::DeadOwn : MountPointState::DeadOther;
    }
    return check;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    check.err = errno;
    check.state = check.err == ENOENT ? MountPointState::Missing : MountPointState::Unreachable;
    return check;
  }
  if (!S_ISDIR(st.st_mode)) {
    check.state = MountPointState::NotADirectory;
  } else if (!EmptyDirectory(dir, &check.err)) {
    check.state = check.err == 0 ? MountPointState::NotEmpty : MountPointState::Unreachable;
  }
  return check;
}

std::string ClearDeadMount(const std::string& dir) {
  if (::geteuid() == 0 && ::umount2(dir.c_str(), MNT_DETACH) == 0) return {};
  std::string args[] = {"fusermount3", "-u", "-z", "--", dir};
  std::vector<char*> argv;
  argv.reserve(std::size(args) + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (const int rc = ::posix_spawnp(&pid, "fusermount3", nullptr, nullptr, argv.data(), environ); rc != 0) {
    return std::string("cannot run fusermount3: ") + std::strerror(rc);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return "fusermount3 -u -z failed";
}

std::string FuseDeviceProblem() {
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("cannot open /dev/fuse: ") + std::strerror(errno);
  ::close(fd);
  return {};
}

ServeEnd ServeFile(const std::string& dir, const std::string& name, const std::string& fileName, ServedFile& file,
                   const std::function<void(const std::string& path)>& serving) {
  fuse_set_log_func(LogLine);
  CoreCalls coreCalls;
  CoreFollower follower(coreCalls);
  Server server{file, "/" + fileName, follower};
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.release = Release;
  ops.read = Read;
  ops.write = Write;
  ops.ioctl = Ioctl;
  std::string program = name;
  std::string dashO = "-o";
  std::string mountOptions = "fsname=" + name + ",subtype=" + name;
  char* argv[] = {program.data(), dashO.data(), mountOptions.data(), nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, argv);
  fuse* f = fuse_new(&args, &ops, sizeof ops, &server);
  fuse_opt_free_args(&args);  // the arguments fuse_new added to
  if (f == nullptr) return {"cannot start the FUSE server"};
  fuse_session* session = fuse_get_session(f);
  // The handlers before the mount: a signal from now on ends the loop, and
  // the mount is taken away.
  if (fuse_set_signal_handlers(session) != 0) {
    fuse_destroy(f);
    return {"cannot set the signal handlers"};
  }
  if (fuse_mount(f, dir.c_str()) != 0) {
    fuse_remove_signal_handlers(session);
    fuse_destroy(f);
    return {"cannot mount " + dir, true};
  }
  int err = 0;
  std::string path = AbsolutePath(dir, &err).value_or(dir);
  serving(path + (path == "/" ? "" : "/") + fileName);
  const int rc = fuse_loop(f);
  fuse_remove_signal_handlers(session);
  fuse_unmount(f);
  fuse_destroy(f);
  if (rc < 0) return {std::string("serving ended on an error: ") + std::strerror(-rc)};
  return {};
}

}  // namespace qz
