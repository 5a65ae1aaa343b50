#include "platform/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/Files.h"

namespace vv {

namespace {

std::tm LocalTm(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

int Yyyymmdd(const std::tm& tm) { return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday; }

// ISO 8601 week number, 1 to 53.
int IsoWeek(const std::tm& tm) {
  char buf[8];
  std::strftime(buf, sizeof buf, "%V", &tm);
  return static_cast<int>(IntDef(buf, 1));
}

std::time_t MidnightToday() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// printf-style formatting into a text; empty when the format is unusable.
std::string Formatea(const char* fmt, va_list ap) noexcept {
  try {
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap2);
    va_end(ap2);
    if (n < 0) return std::string();
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    return std::string(buf.data(), static_cast<size_t>(n));
  } catch (...) {
    return std::string();
  }
}

}  // namespace

const char* const kNotaTope = "Log lleno: se descartan las l\xEDneas siguientes de hoy";

TLog::~TLog() { Cierra(); }

void TLog::SetFichero(const std::string& f) {
  Cierra();
  fichero_ = Trim(f);
  base_ = fichero_;
  contador_ = 1;
}

void TLog::SetIntervalo(int ms) {
  Cierra();
  intervalo_ = ms;
}

std::string TLog::Linea(std::chrono::system_clock::time_point t, const std::string& mensaje) {
  std::tm tm = LocalTm(t);
  long ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return std::string(stamp) + " -> " + Recorta(mensaje, kMaxMensaje) + "\r\n";
}

std::string TLog::NombreDelDia(std::chrono::system_clock::time_point t) const {
  std::tm tm = LocalTm(t);
  std::string name = BaseName(fichero_) + "_" + std::to_string(IsoWeek(tm)) + ".log";
  return DirOf(fichero_) + Upper(name);
}

void TLog::Fallo(const std::string& fichero, const std::string& linea) {
  std::string path = (dirErrores_.empty() ? std::string() : dirErrores_) + fichero;
  WriteWholeFile(path, linea + "\r\n", kModoPrivado);
}

// Whether the line may still go to the open file under the day's cap. Near
// the cap the file's tail tells whether the note is already there: the first
// line that does not fit is replaced by the note, every later one is dropped,
// whichever process writes them.
bool TLog::Cabe(const std::string& linea) {
  struct stat st;
  if (fstat(fd_, &st) != 0) return true;
  long long libre = tope_ - static_cast<long long>(st.st_size);
  if (libre >= static_cast<long long>(kMaxMensaje + 64)) return true;
  std::string cola = std::string(kNotaTope) + "\r\n";
  if (st.st_size >= static_cast<off_t>(cola.size())) {
    std::string fin(cola.size(), '\0');
    if (pread(fd_, fin.data(), fin.size(), st.st_size - static_cast<off_t>(fin.size())) ==
            static_cast<ssize_t>(fin.size()) &&
        fin == cola)
      return false;
  }
  if (libre >= static_cast<long long>(linea.size())) return true;
  std::string nota = linea.substr(0, linea.find(" -> ") + 4) + cola;
  if (write(fd_, nota.data(), nota.size()) != static_cast<ssize_t>(nota.size())) Cierra();
  return false;
}

void TLog::Cierra() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  abierto_ = false;
}

void TLog::Suelta() noexcept {
  Cierra();
  fichero_ = base_;
  contador_ = 1;
}

void TLog::Abre() {
  if (fichero_.empty()) return;
  std::string name = NombreDelDia(std::chrono::system_clock::now());
  struct stat st;
  bool exists = stat(name.c_str(), &st) == 0;
  bool creado = true;
  if (exists && st.st_mtime < MidnightToday()) {
    // A file of the same week number from an earlier day starts afresh.
    unlink(name.c_str());
    exists = false;
  }
  if (!exists) {
    // Only the portal's own user reads the log: it names users and addresses.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kModoPrivado);
    if (fd < 0) {
      Fallo("errorlog.txt", "Error al crear " + name);
      creado = false;
    } else {
      fchmod(fd, kModoPrivado);
      close(fd);
    }
  }
  if (!creado) {
    Fallo("errorlog.txt", "Error al abrir el fichero " + name);
    return;
  }
  int fd = open(name.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);  // read: the cap looks at the tail
  if (fd < 0) return;
  fchmod(fd, kModoPrivado);  // a file left readable by an older version is closed too
  // Others may read the file while we hold it, but not write it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
  abierto_ = true;
  abiertoEn_ = std::chrono::steady_clock::now();
}

void TLog::Escribe(const std::string& mensaje) noexcept {
  try {
    // No base path: the log is off (never a file in the working directory).
    if (mensaje.empty() || base_.empty()) return;
    auto now = std::chrono::system_clock::now();
    std::tm tm = LocalTm(now);
    int hoy = Yyyymmdd(tm);
    if (hoy != dia_) {
      Cierra();
      dia_ = hoy;
    }
    if (abierto_ && std::chrono::steady_clock::now() - abiertoEn_ > std::chrono::milliseconds(intervalo_))
      Cierra();
    if (!abierto_) Abre();
    if (abierto_) {
      std::string line = Linea(now, mensaje);
      if (fd_ < 0) {
        Fallo("errorlog1.txt", "Error flog -1 " + line);
        abierto_ = false;
      } else if (!Cabe(line)) {
        // Over the day's cap: the line is dropped on purpose.
      } else if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        Cierra();
      }
    }
    if (!abierto_) {
      // The day's file is held by another process (or cannot be opened): this
      // line is lost and the next one tries a numbered name.
      Fallo("ZodLog.txt", "No abre log " + fichero_);
      fichero_ = base_ + "_" + std::to_string(contador_);
      ++contador_;
      Cierra();
    }
  } catch (...) {
  }
}

void TLog::EscribeFmt(const char* fmt, ...) noexcept {
  va_list ap;
  va_start(ap, fmt);
  std::string texto = Formatea(fmt, ap);
  va_end(ap);
  Escribe(texto);
}

namespace {

std::unique_ptr<TLog>& Instancia() {
  static std::unique_ptr<TLog> log;
  return log;
}

void Coloca(TLog& log, const std::string& dir, const std::string& nombre) {
  std::string d = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  MakeDir(d + "log");
  log.SetDirErrores(d);
  log.SetFichero(d + "log/" + nombre);
}

}  // namespace

TLog& DameLog() {
  auto& log = Instancia();
  if (!log) {
    log = std::make_unique<TLog>();
    std::string prog = ProgramPath();
    Coloca(*log, DirOf(prog), StemOf(prog));
  }
  return *log;
}

void SituaLog(const std::string& dir, const std::string& nombre) {
  auto& log = Instancia();
  if (!log) log = std::make_unique<TLog>();
  Coloca(*log, dir, nombre);
}

void Escribe(const std::string& mensaje) noexcept {
  try {
    DameLog().Escribe(mensaje);
  } catch (...) {
  }
}

void EscribeFmt(const char* fmt, ...) noexcept {
  va_list ap;
  va_start(ap, fmt);
  std::string texto = Formatea(fmt, ap);
  va_end(ap);
  Escribe(texto);
}

}  // namespace vv
