// The current user of a request: code, type, rights, access condition,
// filters, form codes, list columns and flags. Reset at every request and
// filled by the session check, the logins and the profile load.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace vv {

class TUSRWEB {
 public:
  // Types of user.
  static constexpr int kNinguno = -1;  // none, also patients
  static constexpr int kWeb = 0;
  static constexpr int kAdministrador = 1;
  static constexpr int kGrupo = 2;
  static constexpr int kDirectorio = 3;
  static constexpr int kAutomatico = 4;

  // Per-request reset: texts empty except Directo, type -1, flags off except VerInformes.
  void Reinicia();

  std::string SesionId;
  std::string AccionId;
  std::string Codigo;
  std::string ClaveDada;
  std::string CodigoAuditoria;
  std::string Grupo;
  std::string Hora;
  std::string Descripcion;
  std::string DescGrupo;
  int Tipo = kNinguno;
  std::string Filtros;
  std::string Condicion;
  std::string Completos;
  std::string Modelo1, Modelo2, Modelo3;
  std::string DemosL;
  bool Impreso = false;
  bool DerechoConsulta = false, DerechoEstado = false, DerechoMonitor = false;
  bool DerechoPeticiones = false, DerechoCatalogo = false;
  bool VerInformes = true;
  std::string Directo;
  bool Repetida = false;
  bool Propias = false;
  bool Valida = false;
  bool ConLogo = false;
  std::array<std::string, 10> Demo;
  // Whether the code has a WEBUSR row, once the profile has looked (a code
  // without one is a patient's); unknown before.
  std::optional<bool> FilaWebusr;
  // Whether this request's failed login already has its audit row (written
  // with the account's failure count).
  bool FalloRegistrado = false;
};

}  // namespace vv
