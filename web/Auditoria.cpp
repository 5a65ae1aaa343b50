#include "web/Auditoria.h"

#include <exception>

#include "kernel/Fechas.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "kernel/Nucleus.h"
#include "kernel/NucleusIni.h"
#include "platform/Log.h"
#include "web/Viduzaduda.h"

namespace vv {

namespace {

// Width of the QUIEN and TERMINAL columns: a longer text would make the
// insert fail and the attempt go unrecorded.
std::string Corta(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

std::string CuandoSQL(const TVIDUZADUDA& m) {
  std::string formato = m.Nucleo().Ajustes().formato;
  if (formato.empty()) formato = "yyyy-mm-dd hh:nn:ss";
  return FormateaFechaHora(formato, Ahora());
}

}  // namespace

bool RegistraAcceso(TVIDUZADUDA& m, const std::string& terminal, int status) noexcept {
  std::string quien;
  try {
    quien = m.Usuario.CodigoAuditoria.empty() ? m.Usuario.Codigo : m.Usuario.CodigoAuditoria;
    // Integer columns take checked numbers in the text: some drivers refuse
    // a text parameter there.
    m.Conexion().Execute("INSERT INTO LOPD1 (CUANDO, QUIEN, TERMINAL, STATUS) VALUES (?, ?, ?, " +
                             IntToStr(status) + ")",
                         {CuandoSQL(m), Corta(quien, 25), Corta(terminal, 60)});
    return true;
  } catch (const std::exception& e) {
    EscribeFmt("Error (%s) registrando (%s) - (%s) en LOPD1", e.what(), quien.c_str(), terminal.c_str());
  } catch (...) {
    EscribeFmt("Error (%s) registrando (%s) - (%s) en LOPD1", "?", quien.c_str(), terminal.c_str());
  }
  return false;
}

void RegistraBusqueda(TVIDUZADUDA& m, const std::string& pid, bool encontrado) noexcept {
  std::string quien;
  try {
    quien = m.Usuario.CodigoAuditoria.empty() ? m.Usuario.Codigo : m.Usuario.CodigoAuditoria;
    m.Conexion().Execute("INSERT INTO LOPD3 (CUANDO, QUIEN, PID, TERMINAL, STATUS) VALUES (?, ?, ?, ?, " +
                             IntToStr(encontrado ? 1 : 0) + ")",
                         {CuandoSQL(m), Corta(quien, 80), Corta(pid, 40), Corta(m.ListCampos.Valor("IP"), 60)});
  } catch (const std::exception& e) {
    EscribeFmt("Error (%s) registrando la b\xFAsqueda de (%s) por (%s) en LOPD3", e.what(), Recorta(pid).c_str(),
               quien.c_str());
  } catch (...) {
  }
}

void AnotaConsulta(TVIDUZADUDA& m, long long sid, int fecha, const char* modulo) {
  try {
    m.Conexion().Execute("INSERT INTO LOPD2 (CUANDO, QUIEN, FECHA, SID, MODULO) VALUES (?, ?, " + IntToStr(fecha) +
                             ", " + IntToStr(sid) + ", ?)",
                         {CuandoSQL(m), Corta(m.Usuario.CodigoAuditoria, 25), std::string(modulo)});
  } catch (const std::exception& e) {
    EscribeFmt("Error (%s) registrando auditor\xED" "a (%s %s %lld - %s)", e.what(), m.Usuario.Codigo.c_str(),
               FormateaFechaHora("d/mmm/yyyy hh:nn", Ahora()).c_str(), sid, TextoFecha(fecha).c_str());
    throw;
  }
}

bool RegistraConsulta(TVIDUZADUDA& m, const std::string& sid, int fecha) noexcept {
  try {
    auto numero = ParseInt(sid);
    if (!numero) throw Error("n\xFAmero de an\xE1lisis no v\xE1lido");
    AnotaConsulta(m, *numero, fecha);
    return true;
  } catch (...) {
    Escribe("Error registrando auditor\xED" "a");
  }
  return false;
}

}  // namespace vv
