// The diagnostic log: one text file per day and process-holder, reached by
// every component through DameLog(). The log never raises: failures go to
// the small error files beside the program and the line is dropped.
#pragma once

#include <chrono>
#include <cstdarg>
#include <string>

namespace vv {

// Longest message of one line (a longer one is cut and marked), and the
// default size cap of a day's file.
constexpr size_t kMaxMensaje = 4096;
constexpr long long kTopeDiario = 256LL * 1024 * 1024;
// The last line of a day's file that reached its cap.
extern const char* const kNotaTope;

class TLog {
 public:
  TLog() = default;
  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  // Base path of the log file (directory + base name); setting it closes the
  // file. An empty path turns the log off.
  void SetFichero(const std::string& f);
  const std::string& Fichero() const { return fichero_; }
  // Milliseconds after which an opened file is closed again.
  void SetIntervalo(int ms);
  int Intervalo() const { return intervalo_; }

  // Writes one line "hh:nn:ss.zzz -> message\r\n". Never raises.
  void Escribe(const std::string& mensaje) noexcept;
  // printf-style formatting, then Escribe. Never raises.
  void EscribeFmt(const char* fmt, ...) noexcept __attribute__((format(printf, 2, 3)));

  // The line "hh:nn:ss.zzz -> message\r\n" as written at moment t (also
  // prepared ahead for the request watchdog, which cannot format in a signal).
  static std::string Linea(std::chrono::system_clock::time_point t, const std::string& mensaje);

  // The file name the log uses for the given day (also the watchdog's file).
  std::string NombreDelDia(std::chrono::system_clock::time_point t) const;

  // Lets go of the day's file and goes back to the log's own name (after a
  // file held by another process made it take a numbered one). A resident
  // process calls it after each request, so that between requests it holds
  // no file the other processes of the site would have to write around.
  void Suelta() noexcept;

  // Directory where the error files go (the program's directory).
  void SetDirErrores(const std::string& d) { dirErrores_ = d; }

  // Largest size of a day's file: past it lines are dropped, and the file
  // ends with one note saying so. A flood of requests cannot fill the disk.
  void SetTopeDiario(long long bytes) { tope_ = bytes; }
  long long TopeDiario() const { return tope_; }

 private:
  void Abre();
  void Cierra();
  void Fallo(const std::string& fichero, const std::string& linea);
  bool Cabe(const std::string& linea);

  std::string fichero_;
  std::string base_;  // fichero_ without any fallback counter suffix
  std::string dirErrores_;
  int intervalo_ = 600;
  int fd_ = -1;
  bool abierto_ = false;
  int dia_ = 0;  // yyyymmdd of the open file
  int contador_ = 1;
  long long tope_ = kTopeDiario;
  std::chrono::steady_clock::time_point abiertoEn_{};
};

// The process-wide log, created on first use under <program dir>/log/<program name>.
TLog& DameLog();
// Puts the process-wide log (and its error files) under `dir`: dir/log/<nombre>.
// Tools and tests that work on a directory of their own log there instead of
// beside their program.
void SituaLog(const std::string& dir, const std::string& nombre);
// Shorthands for DameLog().Escribe / EscribeFmt.
void Escribe(const std::string& mensaje) noexcept;
void EscribeFmt(const char* fmt, ...) noexcept __attribute__((format(printf, 1, 2)));

}  // namespace vv
