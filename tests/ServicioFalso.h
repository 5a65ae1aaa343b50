// The fake external reports service (tests/servicio/fake_sglac.py) for the
// life of the object: started on a free loopback port with a work directory
// of its own, where it records every request it gets and reads the file
// "modo" that switches its answers (normal, chunked, lento, mudo, basura,
// fallo, enorme, corta).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace vv::test {

class ServicioFalso {
 public:
  ServicioFalso() {
    char plantilla[] = "/tmp/vvsglac.XXXXXX";
    dir_ = mkdtemp(plantilla);
    std::string guion = VV_SOURCE_DIR "/tests/servicio/fake_sglac.py";
    pid_ = fork();
    if (pid_ == 0) {
      std::string log = dir_ + "/servicio.log";
      freopen(log.c_str(), "w", stdout);
      freopen(log.c_str(), "a", stderr);
      execl("/usr/bin/python3", "python3", guion.c_str(), "--dir", dir_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Start-up waits for the port file the service writes once it listens.
    for (int i = 0; i < 200 && puerto_ == 0; ++i) {
      std::ifstream f(dir_ + "/puerto");
      if (!(f >> puerto_)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (puerto_ == 0) throw std::runtime_error("el servicio falso no arranca: " + dir_);
  }
  ~ServicioFalso() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }
  ServicioFalso(const ServicioFalso&) = delete;
  ServicioFalso& operator=(const ServicioFalso&) = delete;

  int Puerto() const { return puerto_; }
  const std::string& Dir() const { return dir_; }
  void Modo(const std::string& modo) const { std::ofstream(dir_ + "/modo") << modo; }
  // The raw bytes of the n-th request received (from 1); "" when none.
  std::string Peticion(int n) const {
    std::ifstream f(dir_ + "/peticion-" + std::to_string(n) + ".bin", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  int Peticiones() const {
    int n = 0;
    while (std::filesystem::exists(dir_ + "/peticion-" + std::to_string(n + 1) + ".bin")) ++n;
    return n;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int puerto_ = 0;
};

}  // namespace vv::test
