// Test support: the program run resident, as a FastCGI server runs it. The
// processes accept on a Unix socket of their own; each request is sent as
// the FastCGI records a web server sends (its CGI variables as parameters,
// its body as standard input) and its answer read back. A process that has
// ended is started again before the next request, as lighttpd does. Each
// process started is the keeper of the socket; the workers that answer are
// its children.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vv::test {

struct Answer;

class ProcesoResidente {
 public:
  // `programa` started `procesos` times on `socket`; `entorno` is the
  // environment of the processes themselves.
  ProcesoResidente(std::string programa, std::string socket, int procesos,
                   std::map<std::string, std::string> entorno);
  // Ends the processes as a stopping server does (SIGTERM) and records a
  // failure when one ended badly (a leak found at exit, a crash).
  ~ProcesoResidente();
  ProcesoResidente(const ProcesoResidente&) = delete;
  ProcesoResidente& operator=(const ProcesoResidente&) = delete;

  // One request. exitCode is the request's FastCGI status (0), or the
  // status of the process when it ended without finishing the request.
  Answer Pide(const std::map<std::string, std::string>& parametros, const std::string& entrada);
  // The ids of the processes started (the keepers).
  const std::vector<int>& Pids() const { return pids_; }
  // Statuses of the processes that have ended so far (waitpid status).
  const std::vector<int>& Terminados() const { return terminados_; }

 private:
  void Arranca(size_t i);
  void Recoge();
  std::string programa_, socket_;
  std::map<std::string, std::string> entorno_;
  int escucha_ = -1;
  std::vector<int> pids_;
  std::vector<int> terminados_;
};

// Whether the end-to-end run asks for resident sites (VV_TEST_RESIDENTE=1).
bool PruebasResidentes();

}  // namespace vv::test
