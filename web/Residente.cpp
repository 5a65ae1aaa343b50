#include "web/Residente.h"

#include <signal.h>

#include <chrono>
#include <exception>
#include <memory>

#include "platform/Cgi.h"
#include "platform/ConnectionPool.h"
#include "platform/FastCgi.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/Vigilante.h"
#include "web/Peticion.h"

namespace vv {

AjustesResidente LeeAjustesResidente(const std::string& dirPrograma) {
  AjustesResidente a;
  IniFile ini;
  if (auto path = FindFileNoCase(dirPrograma, FicheroAjustes())) ini = IniFile::Load(*path);
  a.peticiones = static_cast<long>(ini.LeeEntero("RESIDENTE", "PETICIONES", a.peticiones));
  a.inactividad = static_cast<long>(ini.LeeEntero("RESIDENTE", "INACTIVIDAD", a.inactividad));
  if (a.peticiones < 1) a.peticiones = 1;
  if (a.inactividad < 0) a.inactividad = 0;
  return a;
}

namespace {

// One request from its first byte to its end; false when the process should
// take no other.
bool AtiendeUna(fcgi::Server& servidor, const std::string& dirPrograma) {
  vigilante::NuevaPeticion({servidor.Socket(), fcgi::Records, servidor.RequestId()});
  bool sana = false;
  try {
    cgi::Request req = cgi::ReadRequest(servidor.In(), servidor.Environment());
    sana = WebModule1WebActionItem1Action(dirPrograma, req, servidor.Out());
  } catch (const std::exception& e) {
    Escribe(std::string("Fallo imprevisto: ") + e.what());
  }
  vigilante::NuevaPeticion({});
  servidor.Finish(0);
  return sana;
}

}  // namespace

namespace {

// The worker: answers requests until it should end.
int Trabaja(const std::string& dirPrograma) {
  std::unique_ptr<fcgi::Server> servidor;
  try {
    servidor = std::make_unique<fcgi::Server>();
  } catch (const std::exception& e) {
    Escribe(std::string("Proceso residente: ") + e.what());
    return 1;
  }
  db::Pool().Keep(true);
  AjustesResidente ajustes = LeeAjustesResidente(dirPrograma);
  Escribe("Proceso residente: hasta " + std::to_string(ajustes.peticiones) + " peticiones");
  const char* motivo = "limite de peticiones";
  for (long n = 0; n < ajustes.peticiones; ++n) {
    DameLog().Suelta();
    auto espera = servidor->Accept(std::chrono::seconds(ajustes.inactividad));
    if (espera == fcgi::Server::Wait::kIdle) {
      motivo = "inactividad";
      break;
    }
    if (espera == fcgi::Server::Wait::kClosed) {
      motivo = "fin del servicio";
      break;
    }
    if (!AtiendeUna(*servidor, dirPrograma)) {
      motivo = "fallo imprevisto";
      break;
    }
  }
  Escribe(std::string("Proceso residente: termina (") + motivo + ")");
  db::Pool().Keep(false);
  return 0;
}

}  // namespace

int SirveResidente(const std::string& dirPrograma) {
  // A client that goes away while its answer is written must cost that
  // answer, not the process.
  signal(SIGPIPE, SIG_IGN);
  // The lines of the start-up are written: the day's file is let go before
  // the wait, or the workers would have to write around it.
  DameLog().Suelta();
  int estado = 0;
  if (fcgi::Supervise(&estado) == fcgi::Role::kWorker) return Trabaja(dirPrograma);
  return estado;
}

}  // namespace vv
