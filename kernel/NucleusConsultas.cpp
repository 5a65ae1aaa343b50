// The kernel's query helpers: every page runs its SQL through these, on the
// kernel's one connection, and gets rows back as texts.
#include <cmath>
#include <cstdio>
#include <set>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/ListaValores.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace vv {

namespace {

// Lists built from queries stop here: a page never needs more, and a
// runaway query must not exhaust the request.
constexpr size_t kMaxFilas = 100000;

void CompruebaFilas(size_t n) {
  if (n > kMaxFilas) throw Error("La consulta devuelve demasiadas filas");
}

}  // namespace

db::Query Tnucleus::Consulta(std::string_view sql, const db::Params& params, long maxRows) {
  return db::Query(Conexion(), sql, params, maxRows);
}

long Tnucleus::EjecutaSQL(std::string_view sql, const db::Params& params) {
  return Conexion().Execute(sql, params);
}

std::vector<std::string> Tnucleus::ConsultaLista(const std::string& sql, bool soloVivos, bool anotaErrores,
                                                 const db::Params& params) {
  std::string texto = sql;
  if (soloVivos) {
    size_t p = texto.find(" order ");
    if (p != std::string::npos) texto.insert(p, " and baja=" + T3000());
    else texto += "\nand baja=" + T3000();
  }
  std::vector<std::string> lineas;
  try {
    db::Query q(Conexion(), texto, params);
    while (q.Next()) {
      CompruebaFilas(lineas.size());
      if (soloVivos) {
        std::string linea;
        for (int c = 0; c < q.ColumnCount(); ++c) linea += q.Get(c) + "|";
        if (!linea.empty()) lineas.push_back(std::move(linea));
      } else {
        for (int c = 0; c < q.ColumnCount(); ++c) lineas.push_back(q.ColumnNames()[c] + "=" + q.Get(c));
      }
    }
  } catch (const std::exception& e) {
    if (anotaErrores) Escribe(std::string(e.what()) + "\r\n" + texto);
  }
  return lineas;
}

std::vector<std::string> Tnucleus::FilasConsulta(std::string_view sql, char separador, const db::Params& params) {
  std::vector<std::string> lineas;
  db::Query q(Conexion(), sql, params);
  while (q.Next()) {
    CompruebaFilas(lineas.size());
    std::string linea;
    for (int c = 0; c < q.ColumnCount(); ++c) linea += q.Get(c) + separador;
    if (!linea.empty()) lineas.push_back(std::move(linea));
  }
  return lineas;
}

std::string Tnucleus::PrimeraFila(std::string_view sql, const db::Params& params) {
  db::Query q(Conexion(), sql, params, 1);
  std::string out;
  if (!q.Next()) return out;
  for (int c = 0; c < q.ColumnCount(); ++c) out += (c ? "|" : "") + q.Get(c);
  return out;
}

std::string Tnucleus::PrimeraFilaFechas(std::string_view sql, const db::Params& params) {
  db::Query q(Conexion(), sql, params, 1);
  std::string out;
  if (!q.Next()) return out;
  for (int c = 0; c < q.ColumnCount(); ++c) {
    if (c == 0) {
      out = q.Get(0);
      continue;
    }
    out += "|";
    if (Upper(q.ColumnNames()[c]) == "ALTA") out += FechaSQL(LeeFechaHoraSQL(q.Get(c), ajustes_.formato));
    else out += q.Get(c);
  }
  return out;
}

std::vector<std::string> Tnucleus::PrimeraFilaCampos(std::string_view sql, const db::Params& params) {
  db::Query q(Conexion(), sql, params, 1);
  std::vector<std::string> lineas;
  if (!q.Next()) return lineas;
  for (int c = 0; c < q.ColumnCount(); ++c)
    if (!q.Get(c).empty()) lineas.push_back(q.ColumnNames()[c] + "=" + q.Get(c));
  return lineas;
}

std::string Tnucleus::ListaColumna(std::string_view sql, const db::Params& params) {
  db::Query q(Conexion(), sql, params);
  std::string out;
  for (size_t n = 0; q.Next(); ++n) {
    CompruebaFilas(n);
    out += q.Get(0) + ",";
  }
  return out;
}

std::string Tnucleus::ValorConsulta(std::string_view sql, const db::Params& params) {
  if (!sql.empty() && sql[0] == '#') sql.remove_prefix(1);
  db::Query q(Conexion(), sql, params, 1);
  return q.Next() && q.ColumnCount() > 0 ? q.Get(0) : std::string();
}

namespace {

int ValorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The bytes of a binary column that the driver gave as hexadecimal digits
// (the SQLite driver writes them as the literal X'...').
std::string DesdeHex(std::string_view t) {
  if (t.size() >= 3 && (t[0] == 'X' || t[0] == 'x') && t[1] == '\'' && t.back() == '\'') t = t.substr(2, t.size() - 3);
  std::string out;
  out.reserve(t.size() / 2);
  for (size_t i = 0; i + 1 < t.size(); i += 2) {
    int a = ValorHex(t[i]), b = ValorHex(t[i + 1]);
    if (a < 0 || b < 0) throw Error("Contenido binario no v\xE1lido en la base de datos");
    out += static_cast<char>(a * 16 + b);
  }
  return out;
}

std::string Tnucleus::LeeBlob(std::string_view sql, const db::Params& params) {
  db::Query q(Conexion(), sql, params, 1);
  if (!q.Next() || q.ColumnCount() == 0) return {};
  return q.IsBinary(0) ? DesdeHex(q.Get(0)) : q.Get(0);
}

// The audit trail of personal data: who saw which analysis, from which
// module. The portal's audit must not stop a report, so failures only log.
void Tnucleus::AnotaConsulta(const std::string& quien, const std::string& modulo) {
  std::string identidad = Paciente.Pid.size() > 10 ? Analisis.Sid : Paciente.Pid;
  if (MayorQueBlanco(quien)) identidad = quien;
  auto sid = ParseInt(Analisis.Sid);
  auto fecha = ParseInt(Analisis.Fecha);
  if (!sid || !fecha) return;
  try {
    // CUANDO is written by the program itself, in the dialect's date form.
    Conexion().Execute("INSERT INTO LOPD2 (CUANDO,QUIEN,FECHA,SID,MODULO)  VALUES ('" + FechaSQL(Ahora()) +
                           "',?," + IntToStr(*fecha) + "," + IntToStr(*sid) + ",?)",
                       {identidad, modulo});
  } catch (const std::exception& e) {
    Escribe(std::string("AnotaConsulta: ") + e.what());
  }
}

// The running number of temporary files is kept in CONSTS SISTEMA/TEMPORAL
// and shared by every process of every machine that uses the database. It is
// taken by compare and swap: the update succeeds only while the counter still
// holds the value read, so two processes never obtain the same number (the
// loser reads again). Past 100000000 it starts again at 1.
std::string Tnucleus::FicheroTemporal() {
  static const char* kDonde = " WHERE BLOQUE='SISTEMA' AND ITEMS='TEMPORAL'";
  long long n = 0;
  for (int intento = 0;; ++intento) {
    if (intento == 100) throw Error("No se puede numerar el fichero temporal");
    std::optional<std::string> leido;
    bool nulo = false;
    {
      db::Query q(Conexion(), std::string("SELECT VALORN FROM CONSTS") + kDonde, {}, 1);
      if (q.Next()) {
        leido = Trim(q.Get(0));
        nulo = q.IsNull(0);
      }
    }
    if (!leido) {
      // No counter yet: make it; a process that made it first wins the key.
      try {
        Conexion().Execute(
            "INSERT INTO CONSTS (BLOQUE,ITEMS,DESCRIPCION,VALORT,VALORN,LIBRE) "
            "VALUES ('SISTEMA','TEMPORAL','Fichero Temporal','',1,null)");
        n = 1;
        break;
      } catch (const std::exception& e) {
        Escribe(std::string("FicheroTemporal: ") + e.what());
        continue;
      }
    }
    long long actual = nulo ? 0 : static_cast<long long>(std::llround(ParseDouble(*leido).value_or(0)));
    n = actual > 100000000 || actual < 0 ? 1 : actual + 1;
    std::string igual = nulo ? " AND VALORN IS NULL" : " AND VALORN=" + IntToStr(actual);
    if (Conexion().Execute("UPDATE CONSTS SET VALORN=" + IntToStr(n) + kDonde + igual) == 1) break;
  }
  char nombre[32];
  std::snprintf(nombre, sizeof nombre, "%.8lld.tmp", n);
  // The temporary directory of this installation (TMP beside the program),
  // which tests and tools give explicitly.
  std::string dir = dirPrograma_ + "TMP/";
  if (!MakeDir(dir)) throw Error("No se puede crear el directorio temporal " + dir);
  return dir + nombre;
}

std::string Tnucleus::FechaEntrega() {
  if (Resultados.empty()) return {};
  std::set<std::string> codigos;
  for (const auto& r : Resultados) codigos.insert(r.Prueba);
  std::string lista;
  db::Params params;
  for (const auto& c : codigos) {
    lista += lista.empty() ? "(?" : ",?";
    params.push_back(c);
  }
  lista += ")";
  std::string maximo;
  {
    db::Query q(Conexion(), "SELECT MAX(RESPUESTA) FROM PRUEBAS\nWHERE BAJA=" + T3000() + "\nAND CODIGO IN " + lista,
                params, 1);
    if (q.Next()) maximo = Trim(q.Get(0));
  }
  double dias = ParseDouble(maximo).value_or(0);
  if (!(dias >= 1) || dias > 3660) return {};
  std::string festivos =
      PrimeraFila("select libre from consts where BLOQUE='SISTEMA' AND ITEMS='FESTIVOS'");
  int e = SumaDiasLaborables(static_cast<int>(IntDef(Trim(Analisis.Fecha), 0)), static_cast<long>(dias), festivos);
  if (e > 0 && FechaAEntero(Ahora()) < e) return TextoFecha(e);
  return {};
}

int SumaDiasLaborables(int fecha, long n, const std::string& festivos) {
  std::set<std::string> dias;
  ListaValores lista(festivos);
  for (const auto& linea : lista.Lineas()) {
    std::string d = Upper(Trim(linea));
    if (!d.empty()) dias.insert(d);
  }
  double t = EnteroAFecha(fecha);
  if (t == 0) return 0;
  t += 0.5;
  // Even a calendar with six free weekdays and every feast day reaches its
  // date within this many steps; only one where no day counts never does.
  long pasos = 0, limite = 8 * std::labs(n) + 800;
  while (n != 0) {
    if (++pasos > limite) return 0;
    t += n > 0 ? 1 : -1;
    if (dias.count(Upper(FormateaFechaHora("dddd", t))) || dias.count(Upper(FormateaFechaHora("d/mmm", t))))
      continue;
    n += n > 0 ? -1 : 1;
  }
  return FechaAEntero(t);
}

}  // namespace vv
