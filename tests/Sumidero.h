// Test support: the SMTP sink (tests/smtp_sink.py) on a free loopback port
// for the life of the object, saving each message it receives into a
// temporary directory of its own. The TLS modes use a self-signed
// certificate for 127.0.0.1 made on the spot; Certificado() is its path, to
// be named as the trusted authority.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/Loopback.h"

namespace vv::test {

class Sumidero {
 public:
  // `modo`: plain, starttls or smtps; `extra`: more options of the sink
  // (--user U --password P, --refuse-rcpt, --silent).
  explicit Sumidero(const std::string& modo = "plain", const std::vector<std::string>& extra = {}) {
    char plantilla[] = "/tmp/vvsmtp.XXXXXX";
    dir_ = mkdtemp(plantilla);
    int fd = EscuchaLoopback(1, puerto_);
    if (fd >= 0) close(fd);
    std::vector<std::string> args = {"/usr/bin/python3", VV_SOURCE_DIR "/tests/smtp_sink.py", "--port",
                                     std::to_string(puerto_), "--out", dir_ + "/buzon", "--mode", modo};
    if (modo != "plain") {
      std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                        "-addext subjectAltName=IP:127.0.0.1 -keyout '" + dir_ + "/clave.pem' -out '" + dir_ +
                        "/cert.pem' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0) return;
      for (const char* a : {"--cert", "cert.pem", "--key", "clave.pem"})
        args.push_back(a[0] == '-' ? std::string(a) : dir_ + "/" + a);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      // The sink's own tracebacks (a client refusing its certificate) are noise here.
      int nulo = open("/dev/null", O_WRONLY);
      if (nulo >= 0) dup2(nulo, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 200 && !Listo(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~Sumidero() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }
  Sumidero(const Sumidero&) = delete;
  Sumidero& operator=(const Sumidero&) = delete;

  int Puerto() const { return puerto_; }
  std::string Certificado() const { return dir_ + "/cert.pem"; }

  // The messages received so far, in order of arrival (envelope lines first).
  std::vector<std::string> Mensajes() const {
    std::vector<std::string> nombres, r;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/buzon", ec))
      if (e.path().extension() == ".eml") nombres.push_back(e.path().string());
    std::sort(nombres.begin(), nombres.end());
    for (const auto& n : nombres) {
      std::ifstream f(n, std::ios::binary);
      std::stringstream s;
      s << f.rdbuf();
      r.push_back(s.str());
    }
    return r;
  }

 private:
  bool Listo() const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(puerto_));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
  }

  std::string dir_;
  int puerto_ = 0;
  pid_t pid_ = -1;
};

}  // namespace vv::test
