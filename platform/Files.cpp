#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/Cp1252.h"

namespace vv {

std::string ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

std::string DirOf(const std::string& path) {
  size_t p = path.rfind('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string BaseName(const std::string& path) {
  size_t p = path.rfind('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string StemOf(const std::string& path) {
  std::string b = BaseName(path);
  size_t d = b.rfind('.');
  return d == std::string::npos || d == 0 ? b : b.substr(0, d);
}

namespace {
std::string& NombreProgramaActual() {
  static std::string nombre = "varuvaro";
  return nombre;
}
}  // namespace

const std::string& NombrePrograma() { return NombreProgramaActual(); }

void FijaNombrePrograma(const std::string& nombre) {
  if (!nombre.empty()) NombreProgramaActual() = nombre;
}

std::string FicheroAjustes() { return NombrePrograma() + ".ini"; }

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

bool WriteWholeFile(const std::string& path, const std::string& text, unsigned mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return false;
  bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
  size_t hecho = 0;
  while (ok && hecho < text.size()) {
    ssize_t n = write(fd, text.data() + hecho, text.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else hecho += static_cast<size_t>(n);
  }
  return close(fd) == 0 && ok;
}

bool WriteFileAtomic(const std::string& path, const std::string& text, unsigned mode) {
  std::random_device rd;
  std::string tmp = path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(rd());
  if (!WriteWholeFile(tmp, text, mode)) {
    unlink(tmp.c_str());
    return false;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> FindFileNoCase(const std::string& dir, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return std::nullopt;
  std::string d = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  if (FileExists(d + name)) return d + name;
  DIR* dp = opendir(d.empty() ? "." : d.c_str());
  if (!dp) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = readdir(dp)) {
    if (EqualsNoCase(e->d_name, name) && FileExists(d + e->d_name)) {
      found = d + e->d_name;
      break;
    }
  }
  closedir(dp);
  return found;
}

std::optional<std::string> CanonicalPath(const std::string& path, const std::string& base) {
  std::string full = (!path.empty() && path[0] == '/') || base.empty()
                         ? path
                         : (base.back() == '/' ? base : base + "/") + path;
  char buf[PATH_MAX];
  if (!realpath(full.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

bool IsInsideDir(const std::string& dir, const std::string& path) {
  auto d = CanonicalPath(dir);
  auto p = CanonicalPath(path, dir);
  if (!d || !p) return false;
  std::string prefix = d->back() == '/' ? *d : *d + "/";
  return p->size() > prefix.size() && p->compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> MatchMask(const std::string& dir, const std::string& mask) {
  std::vector<std::string> out;
  std::string d = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  DIR* dp = opendir(d.empty() ? "." : d.c_str());
  if (!dp) return out;
  // "*.*" in the Windows sense matches every name, with or without a dot.
  std::string pattern = mask == "*.*" ? std::string("*") : mask;
  while (dirent* e = readdir(dp)) {
    if (e->d_name[0] == '.') continue;  // hidden files are left alone
    if (fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
    std::string full = d + e->d_name;
    if (FileExists(full)) out.push_back(full);
  }
  closedir(dp);
  return out;
}

bool MakeDir(const std::string& dir) {
  if (IsDirectory(dir)) return true;
  mkdir(dir.c_str(), 0750);
  return IsDirectory(dir);
}

}  // namespace vv
