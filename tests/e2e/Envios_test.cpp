// Batch report sends to centres through the real program in a demo site: the
// status table's exact rows and totals, the day's batch PDF of a centre with
// its sent marks, the repeat within minutes, rows that do not load, the
// notice page, the start of a centre's sends, access refused for another
// centre, and bad dates, states and sizes.
// SQLite always; PostgreSQL too when VV_TEST_PGSERVER holds the libpq
// connection of a server where databases may be created.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "SitioDemo.h"
#include "kernel/Fechas.h"
#include "platform/Files.h"

using vv::test::Answer;
using vv::test::Quote;
using vv::test::Lineas;
using vv::test::Shell;
using vv::test::Site;

namespace {

const char kVivo[] = "'3000-01-01 00:00:00'";
const char kPendientes[] = "('D','F','P','R','d','r')";

// The integer date n days ago, as the program reckons it.
int Dia(int n) { return vv::FechaAEntero(vv::Ahora() - n); }

std::string Parte(const std::string& fila, int n) {
  size_t p = 0;
  for (int i = 0; i < n; ++i) p = fila.find('|', p) + 1;
  return fila.substr(p, fila.find('|', p) - p);
}

class EnviosTest : public vv::test::SitioDemoTest {
 protected:
  void SetUp() override {
    SitioDemoTest::SetUp();
    if (!IsSkipped()) Ejecuta("DELETE FROM ENVIOSWEB");
  }

  // ENVIOSWEB rows of one centre and date, one per analysis number, in one statement.
  void Envios(const std::string& centro, int fecha, const std::vector<long long>& sids, int completo,
              int enviado) const {
    std::string valores;
    for (long long sid : sids)
      valores += std::string(valores.empty() ? "" : ", ") + "('" + centro + "', " + std::to_string(fecha) + ", " +
                 std::to_string(sid) + ", " + std::to_string(completo) + ", " + std::to_string(enviado) + ", '', " +
                 kVivo + ")";
    Ejecuta("INSERT INTO ENVIOSWEB (CENTRO, FECHA, SID, COMPLETO, ENVIADO, QUIEN, CUANDO) VALUES " + valores);
  }
  void Envio(const std::string& centro, int fecha, long long sid, int completo, int enviado) const {
    Envios(centro, fecha, {sid}, completo, enviado);
  }

  std::string Centro() const { return Sesion("ACCION=ACCESO&USR=C01USR&PWD=centro2024"); }

  Answer Lote(const std::string& sesion, const std::string& campos) const {
    return S().Cambia(sesion, "ACCION=INFORMEC&" + campos);
  }
  Answer Estado(const std::string& sesion) const { return S().Get("ACCION=ESTADO&SESIONID=" + sesion); }

  std::string PdfDe(const Answer& a) const {
    std::smatch m;
    if (!std::regex_search(a.body, m, std::regex("url=(pdf/[0-9A-Za-z_-]+\\.pdf)"))) return "";
    return S().CgiBin() + m[1].str();
  }
  std::string Texto(const std::string& pdf, int pagina = 0) const {
    std::string paginas = pagina ? " -f " + std::to_string(pagina) + " -l " + std::to_string(pagina) : "";
    // Latin-1 text compares with the database's Windows-1252 names.
    return Shell("pdftotext -enc Latin1 -layout" + paginas + " " + Quote(pdf) + " - 2>/dev/null");
  }
  int Paginas(const std::string& pdf) const {
    std::string info = Shell("pdfinfo " + Quote(pdf) + " 2>/dev/null");
    std::smatch m;
    return std::regex_search(info, m, std::regex("Pages:\\s+([0-9]+)")) ? std::atoi(m[1].str().c_str()) : 0;
  }
  int PdfsEnSitio() const { return std::atoi(Shell("ls " + Quote(S().CgiBin() + "pdf") + " | grep -c . ").c_str()); }

  // Complete live analyses of the centre C01 (SID|FECHA) with some result
  // validated and not yet printed, oldest first.
  std::vector<std::string> Completos(size_t n) const {
    auto f = Filas(std::string("SELECT A.SID, A.FECHA FROM ADATOS A WHERE A.DEMO0='C01' AND A.BAJA=") + kVivo +
                   " AND NOT EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND V.FECHA=A.FECHA AND V.STATUS IN " +
                   kPendientes + " AND V.BAJA=" + kVivo + ")" +
                   " AND EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND V.FECHA=A.FECHA AND V.STATUS IN "
                   "('G','J','V','W','v','w') AND V.BAJA=" + kVivo + ") ORDER BY A.FECHA, A.SID");
    if (f.size() > n) f.resize(n);
    return f;
  }
  std::string Paciente(const std::string& fila) const {
    return Valor("SELECT P.NOMBRE FROM PACIENTE P, ADATOS A WHERE P.PID=A.PID AND A.SID=" + Parte(fila, 0) +
                 " AND A.FECHA=" + Parte(fila, 1) + " AND A.BAJA=" + kVivo + " AND P.BAJA=" + kVivo);
  }
  std::string Marcas(const std::string& centro) const {
    std::string r;
    for (const auto& f : Filas("SELECT SID, FECHA, ENVIADO, QUIEN, CUANDO FROM ENVIOSWEB WHERE CENTRO='" + centro +
                               "' ORDER BY FECHA, SID"))
      r += f + "\n";
    return r;
  }
};

// The cells of a count with its download button, as the status page writes them.
std::string Celda(long long n, const char* que, const std::string& texto, int fecha, const char* estado) {
  if (n <= 0) return "<TD>0</TD><TD></TD>";
  return "<TD>" + std::to_string(n) + "</TD><TD><input type=\"image\" src=\"public/images/pdf.gif\" alt=\"Informes " +
         que + " " + texto + "\" border=\"0\" onclick=\"return HazParametros(" + std::to_string(fecha) + ",'C','" +
         estado + "')\"></TD>";
}
std::string Fila(bool impar, int fecha, long long incompletos, std::string completos, std::string recibidos,
                 long long total) {
  std::string t = vv::TextoFecha(fecha);
  return std::string(impar ? "<tr class=\"impar\" align=\"center\">" : "<tr class=\"par\"   align=\"center\">") +
         "<TD><input type=\"image\" src=\"public/images/consulta.gif\" alt=\"Consulta An\xE1lisis " + t +
         "\" border=\"0\" onclick=\"return HazParametros(" + std::to_string(fecha) +
         ",'L','')\"></TD><td align=\"right\">" + t + "</td><td>" + std::to_string(incompletos) + "</td>" + completos +
         recibidos + "<td>" + std::to_string(total) + "</td></TR>\r\n";
}

std::string Tabla(const std::string& html) {
  size_t a = html.find("<td>Total</td></tr>\n");
  size_t b = html.find("  </table>");
  if (a == std::string::npos || b == std::string::npos) return html;
  a += std::string("<td>Total</td></tr>\n").size();
  return html.substr(a, b - a);
}

TEST_P(EnviosTest, LaTablaDeEstadoConfirmaBorraLoViejoYSuma) {
  int hoy = Dia(0), ayer2 = Dia(2), viejo = Dia(8);
  Envio("C01", hoy, 9001, 1, 0);
  Envio("C01", hoy, 9002, 1, 0);
  Envio("C01", hoy, 9003, 0, 0);
  Envio("C01", ayer2, 9004, 1, -1);
  for (int i = 0; i < 5; ++i) Envio("C01", viejo, 9010 + i, 1, 1);
  Envio("C02", viejo, 9020, 1, 1);

  Answer r = Estado(Centro());
  std::string esperado =
      Fila(true, hoy, 1, Celda(2, "Completos", vv::TextoFecha(hoy), hoy, "C"), Celda(0, "", "", 0, ""), 3) +
      Fila(false, ayer2, 0, Celda(0, "", "", 0, ""), Celda(1, "Recibidos", vv::TextoFecha(ayer2), ayer2, "R"), 1) +
      "<tr class=\"impar\" align=\"center\"><td colspan=2></td><td>1</td>" + Celda(2, "Completos", "", 0, "C") +
      "<td>1</td><td></td><td>4</td></tr>\r\n";
  EXPECT_EQ(Tabla(r.body), esperado + "\n") << r.body;
  // the unconfirmed batch is now sent; the week-old sent date is gone, the
  // other centre's rows stay
  EXPECT_EQ(Valor("SELECT ENVIADO FROM ENVIOSWEB WHERE SID=9004"), "1");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM ENVIOSWEB WHERE CENTRO='C01'"), "4");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM ENVIOSWEB WHERE CENTRO='C02'"), "1");

  // one date: no total row
  Ejecuta("DELETE FROM ENVIOSWEB WHERE CENTRO='C01' AND FECHA=" + std::to_string(ayer2));
  r = Estado(Centro());
  EXPECT_EQ(Tabla(r.body),
            Fila(true, hoy, 1, Celda(2, "Completos", vv::TextoFecha(hoy), hoy, "C"), Celda(0, "", "", 0, ""), 3) + "\n");
}

TEST_P(EnviosTest, ElLoteDelCentroMarcaLoEntregadoYSeRepiteSinTocarNada) {
  auto completos = Completos(2);
  ASSERT_EQ(completos.size(), 2u);
  for (const auto& c : completos) Envio("C01", std::atoi(Parte(c, 1).c_str()), std::atoll(Parte(c, 0).c_str()), 1, 0);
  // a row whose analysis does not exist: skipped, not counted, not marked
  int fecha0 = std::atoi(Parte(completos[0], 1).c_str());
  Envio("C01", fecha0, 1, 1, 0);
  std::string auditoria = Valor("SELECT COUNT(*) FROM LOPD2");
  std::string s = Centro();

  Answer r = Lote(s, "FECHA=0&ESTADO=C");
  std::string pdf = PdfDe(r);
  ASSERT_FALSE(pdf.empty()) << r.body;
  EXPECT_TRUE(std::regex_match(vv::BaseName(pdf), std::regex("C01USR-C01-0C-[0-9a-f]{32}\\.pdf"))) << pdf;
  EXPECT_EQ(Shell("qpdf --check " + Quote(pdf) + " >/dev/null 2>&1; echo $?"), "0\n");
  int paginas = Paginas(pdf);
  EXPECT_GE(paginas, 2);
  // the first analysis (by date, then number) opens the batch, the other follows
  std::string p1 = Texto(pdf, 1), todo = Texto(pdf);
  EXPECT_NE(p1.find(Paciente(completos[0])), std::string::npos) << p1;
  EXPECT_NE(p1.find(Parte(completos[0], 0)), std::string::npos);
  EXPECT_NE(todo.find(Paciente(completos[1])), std::string::npos);
  EXPECT_NE(todo.find("Informe para centro colaborador"), std::string::npos);
  for (int i = 1; i <= paginas; ++i) EXPECT_FALSE(Texto(pdf, i).find_first_not_of(" \n\f") == std::string::npos) << i;

  // marks: the two delivered rows are in a batch (-1) with who and when, the
  // missing analysis is not; results printed; one audit row each
  for (const auto& c : completos) {
    std::string fila = Valor("SELECT ENVIADO, QUIEN, CUANDO FROM ENVIOSWEB WHERE CENTRO='C01' AND SID=" + Parte(c, 0) +
                             " AND FECHA=" + Parte(c, 1));
    EXPECT_EQ(Parte(fila, 0), "-1") << fila;
    EXPECT_FALSE(Parte(fila, 1).empty());
    EXPECT_EQ(Parte(fila, 2).substr(0, 4), std::to_string(Dia(0) / 10000)) << fila;
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM AVALOR WHERE SID=" + Parte(c, 0) + " AND FECHA=" + Parte(c, 1) +
                    " AND STATUS IN ('G','J','V','W','v','w') AND BAJA=" + kVivo),
              "0");
  }
  EXPECT_EQ(Valor("SELECT ENVIADO FROM ENVIOSWEB WHERE CENTRO='C01' AND SID=1"), "0");
  EXPECT_EQ(std::atoi(Valor("SELECT COUNT(*) FROM LOPD2").c_str()), std::atoi(auditoria.c_str()) + 2);

  // within minutes the same request gives the same file and leaves the table alone
  Ejecuta("UPDATE ENVIOSWEB SET ENVIADO=0, QUIEN='', CUANDO=" + std::string(kVivo) + " WHERE CENTRO='C01'");
  std::string antes = Marcas("C01");
  int ficheros = PdfsEnSitio();
  Answer otra = Lote(s, "FECHA=0&ESTADO=C");
  EXPECT_EQ(PdfDe(otra), pdf);
  EXPECT_EQ(Marcas("C01"), antes);
  EXPECT_EQ(PdfsEnSitio(), ficheros);

  // a "C" batch followed by the status page: its rows count as sent
  Ejecuta("UPDATE ENVIOSWEB SET ENVIADO=-1 WHERE CENTRO='C01' AND SID<>1");
  Answer estado = Estado(s);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM ENVIOSWEB WHERE ENVIADO=-1"), "0");
  EXPECT_EQ(Valor("SELECT ENVIADO FROM ENVIOSWEB WHERE CENTRO='C01' AND SID=" + Parte(completos[0], 0) +
                  " AND FECHA=" + Parte(completos[0], 1)),
            "1");
  EXPECT_NE(estado.body.find("alt=\"Informes Recibidos " + vv::TextoFecha(fecha0) + "\""), std::string::npos)
      << estado.body;
  // "R" now prints the sent ones, and does not mark anything
  antes = Marcas("C01");
  Answer recibidos = Lote(s, "FECHA=" + std::to_string(fecha0) + "&ESTADO=R");
  std::string pdfR = PdfDe(recibidos);
  ASSERT_FALSE(pdfR.empty()) << recibidos.body;
  EXPECT_NE(Texto(pdfR, 1).find(Paciente(completos[0])), std::string::npos);
  EXPECT_EQ(Marcas("C01"), antes);
}

TEST_P(EnviosTest, SinAnalisisQueCargarNoHayPdfSinoAviso) {
  std::string s = Centro();
  int ficheros = PdfsEnSitio();
  struct Caso {
    const char* nombre;
    std::vector<long long> sids;
    std::string campos;
  } casos[] = {
      {"no rows", {}, "FECHA=" + std::to_string(Dia(1)) + "&ESTADO=C"},
      {"rows that do not load", {1, 2}, "FECHA=" + std::to_string(Dia(1)) + "&ESTADO=C"},
      {"a day without analyses", {}, "FECHA=19990101&ESTADO=A"},
  };
  for (const auto& c : casos) {
    Ejecuta("DELETE FROM ENVIOSWEB");
    for (long long sid : c.sids) Envio("C01", Dia(1), sid, 1, 0);
    Answer r = Lote(s, c.campos);
    EXPECT_NE(r.body.find("Ning\xFAn an\xE1lisis encontrado"), std::string::npos) << c.nombre << r.body;
    EXPECT_NE(r.body.find("<title>Aviso</title>"), std::string::npos) << c.nombre;
    EXPECT_TRUE(PdfDe(r).empty()) << c.nombre;
    EXPECT_EQ(PdfsEnSitio(), ficheros) << c.nombre;
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM ENVIOSWEB WHERE ENVIADO<>0"), "0") << c.nombre;
  }
}

TEST_P(EnviosTest, NadieVeNiCambiaLosEnviosDeOtroCentro) {
  Envio("C02", Dia(1), 9030, 1, 0);
  std::string antes = Marcas("C02");
  std::string centro = Centro();
  std::string paciente = Sesion("ACCION=PACIENTE&PID=100006&PWD=P100006");
  ASSERT_FALSE(paciente.empty());
  struct Caso {
    const char* nombre;
    std::string sesion;
    std::string consulta;
  } casos[] = {
      {"batch of another centre", centro, "ACCION=INFORMEC&FECHA=0&ESTADO=C&CODIGO=C02"},
      {"start of another centre", centro, "ACCION=GRUPOINI&TIPO=BTNINI&CODIGO=C02"},
      {"day list of another centre", centro, "ACCION=GRUPOINI&TIPO=BTNACC&CODIGO=C02&FECHA=01/01/2024"},
      {"patient batch", paciente, "ACCION=INFORMEC&FECHA=0&ESTADO=C"},
      {"patient start", paciente, "ACCION=GRUPOINI&TIPO=BTNINI&CODIGO=C02"},
  };
  for (const auto& c : casos) {
    Answer r = S().Cambia(c.sesion, c.consulta);
    EXPECT_NE(r.body.find("Acceso denegado"), std::string::npos) << c.nombre << r.body.substr(0, 600);
    EXPECT_TRUE(PdfDe(r).empty()) << c.nombre;
    EXPECT_EQ(Marcas("C02"), antes) << c.nombre;
  }
}

TEST_P(EnviosTest, ElAdministradorIniciaUnCentroYListaSuDia) {
  Envio("C01", Dia(1), 1, 1, 1);  // gone when the centre starts again
  Envio("C02", Dia(1), 9030, 1, 0);
  std::string admin = Sesion("ACCION=ACCESO&USR=ADMIN&PWD=demo-admin");
  // As a link the start does nothing and offers itself as a form.
  std::string antes = Marcas("C01");
  Answer enlace = S().Get("ACCION=GRUPOINI&TIPO=BTNINI&CODIGO=C01&SESIONID=" + admin);
  EXPECT_NE(enlace.body.find("No se ha hecho ning\xFAn cambio"), std::string::npos) << enlace.body.substr(0, 400);
  EXPECT_NE(enlace.body.find("name=\"TOKENFORM\" value=\"" + S().Token(admin) + "\""), std::string::npos);
  EXPECT_EQ(Marcas("C01"), antes);
  Answer r = S().Cambia(admin, "ACCION=GRUPOINI&TIPO=BTNINI&CODIGO=C01");
  // A page of the portal: language, title, head, and a way back to the menu.
  const std::string cabecera = "<!DOCTYPE html>\r\n<html lang=\"es\"><head>";
  ASSERT_EQ(r.body.substr(0, cabecera.size()), cabecera) << r.body.substr(0, 400);
  EXPECT_NE(r.body.find("<title>Resultados de Laboratorio - Env\xEDos a centros</title>"), std::string::npos);
  EXPECT_NE(r.body.find("<header class=\"cabecera\">"), std::string::npos) << r.body.substr(0, 900);
  const std::string pie = "\r\n<form method=\"post\" action=\"varuvaro\"><input type=\"hidden\" name=\"ACCION\" "
                          "value=\"MENU\"><input type=\"hidden\" name=\"SESIONID\" value=\"" + admin + "\">";
  EXPECT_NE(r.body.find(pie), std::string::npos) << r.body.substr(r.body.size() - 400);
  EXPECT_EQ(r.body.substr(r.body.size() - 14), "</body></html>");

  std::string vivos = std::string(" FROM ADATOS A WHERE A.DEMO0='C01' AND A.GLOBAL='A' AND A.FECHA>") +
                      std::to_string(Dia(100)) + " AND A.BAJA=" + kVivo;
  auto analisis = Filas("SELECT A.SID, A.FECHA" + vivos + " ORDER BY A.FECHA DESC, A.SID");
  ASSERT_FALSE(analisis.empty());
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM ENVIOSWEB WHERE CENTRO='C01'"), std::to_string(analisis.size()));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM ENVIOSWEB WHERE CENTRO='C02'"), "1");
  std::string lineas;
  for (const auto& f : analisis) lineas += Parte(f, 0) + " - " + vv::TextoFecha(std::atoi(Parte(f, 1).c_str())) + "<br>";
  EXPECT_NE(r.body.find(lineas + pie), std::string::npos) << r.body;
  // complete exactly when no result is pending; sent when also every result is printed
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM ENVIOSWEB E WHERE E.CENTRO='C01' AND E.COMPLETO=1 AND EXISTS "
                  "(SELECT 1 FROM AVALOR V WHERE V.SID=E.SID AND V.FECHA=E.FECHA AND V.BAJA=" +
                  std::string(kVivo) + " AND V.STATUS IN " + kPendientes + ")"),
            "0");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM ENVIOSWEB E WHERE E.CENTRO='C01' AND E.ENVIADO=1 AND EXISTS "
                  "(SELECT 1 FROM AVALOR V WHERE V.SID=E.SID AND V.FECHA=E.FECHA AND V.BAJA=" +
                  std::string(kVivo) + " AND V.STATUS NOT IN ('H','h','I','Y','i','y'))"),
            "0");

  // the day list: the centre's analyses of that date, numbered rows alternate
  std::string dia = Parte(analisis[0], 1);
  std::string texto = vv::TextoFecha(std::atoi(dia.c_str()));
  std::string numerica = dia.substr(6, 2) + "/" + dia.substr(4, 2) + "/" + dia.substr(0, 4);
  r = S().Get("ACCION=GRUPOINI&TIPO=BTNACC&CODIGO=C01&FECHA=" + numerica + "&SESIONID=" + admin);
  EXPECT_NE(r.body.find("<table class=\"listado\" cellspacing=\"0\" cellpadding=\"4\"><tr class=\"cablistado\"><td>"
                        "An\xE1lisis</td><td>Fecha</td><td>DEMO0</td>"),
            std::string::npos)
      << r.body;
  EXPECT_NE(r.body.find("<tr class=\"impar\"><td align=\"right\">" + Parte(analisis[0], 0) +
                        "</td><td align=\"right\">" + texto + "</td><td>C01</td>"),
            std::string::npos)
      << r.body;
}

// A day of 61 complete analyses (copies of one demo analysis) goes out in
// one batch, each analysis once, and no second request gives anything new.
TEST_P(EnviosTest, UnLoteDeMasDeSesentaLosEntregaTodos) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "the batch waits half a second per analysis: one database is enough";
  auto completos = Completos(1);
  ASSERT_EQ(completos.size(), 1u);
  std::string sid = Parte(completos[0], 0), fecha = Parte(completos[0], 1);
  std::string copias = "CREATE TEMP TABLE TA AS SELECT * FROM ADATOS WHERE SID=" + sid + " AND FECHA=" + fecha +
                       " AND BAJA=" + kVivo + "; CREATE TEMP TABLE TV AS SELECT * FROM AVALOR WHERE SID=" + sid +
                       " AND FECHA=" + fecha + " AND BAJA=" + kVivo + ";";
  std::vector<long long> sids;
  for (int i = 0; i < 61; ++i) {
    std::string n = std::to_string(9700 + i);
    sids.push_back(9700 + i);
    copias += "UPDATE TA SET SID=" + n + "; INSERT INTO ADATOS SELECT * FROM TA; UPDATE TV SET SID=" + n +
              "; INSERT INTO AVALOR SELECT * FROM TV;";
  }
  Ejecuta(copias);
  Envios("C01", std::atoi(fecha.c_str()), sids, 1, 0);
  std::string auditoria = Valor("SELECT COUNT(*) FROM LOPD2");

  Answer r = Lote(Centro(), "FECHA=" + fecha + "&ESTADO=C");
  std::string pdf = PdfDe(r);
  ASSERT_FALSE(pdf.empty()) << r.body.substr(0, 800);
  EXPECT_GE(Paginas(pdf), 61);
  std::string todo = Texto(pdf);
  for (long long s : sids) EXPECT_NE(todo.find(std::to_string(s)), std::string::npos) << s;
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM ENVIOSWEB WHERE CENTRO='C01' AND ENVIADO=-1"), "61");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM ENVIOSWEB WHERE CENTRO='C01' AND ENVIADO=0"), "0");
  EXPECT_EQ(std::atoi(Valor("SELECT COUNT(*) FROM LOPD2").c_str()), std::atoi(auditoria.c_str()) + 61);
  Ejecuta("DELETE FROM AVALOR WHERE SID BETWEEN 9700 AND 9760; DELETE FROM ADATOS WHERE SID BETWEEN 9700 AND 9760");
  // The same request within minutes would give this file again: later cases start afresh.
  std::remove(pdf.c_str());
}

TEST_P(EnviosTest, FechasEstadosYTamanosQueNoValen) {
  std::string s = Centro();
  std::vector<long long> muchos;
  for (int i = 0; i < 301; ++i) muchos.push_back(9100 + i);
  Envios("C01", Dia(1), muchos, 1, 1);
  struct Caso {
    std::string campos;
    const char* mensaje;
  } casos[] = {
      {"FECHA=abc&ESTADO=C", "Fecha de env\xEDo no v\xE1lida"},
      {"FECHA=20241301&ESTADO=C", "Fecha de env\xEDo no v\xE1lida"},
      {"FECHA=-5&ESTADO=C", "Fecha de env\xEDo no v\xE1lida"},
      {"FECHA=99999999999&ESTADO=C", "Fecha de env\xEDo no v\xE1lida"},
      {"FECHA=0&ESTADO=", "Estado de env\xEDo no v\xE1lido"},
      {"FECHA=0&ESTADO=%25", "Estado de env\xEDo no v\xE1lido"},
      {"FECHA=0&ESTADO=..%2F", "Estado de env\xEDo no v\xE1lido"},
      {"FECHA=0&ESTADO=R", "m\xE1s de 300 an\xE1lisis"},
  };
  for (const auto& c : casos) {
    Answer r = Lote(s, c.campos);
    EXPECT_NE(r.body.find(c.mensaje), std::string::npos) << c.campos << r.body.substr(0, 800);
    EXPECT_TRUE(PdfDe(r).empty()) << c.campos;
  }
  std::string admin = Sesion("ACCION=ACCESO&USR=ADMIN&PWD=demo-admin");
  Answer r = S().Get("ACCION=GRUPOINI&TIPO=BTNACC&CODIGO=C01&FECHA=31/02/2024&SESIONID=" + admin);
  EXPECT_NE(r.body.find("Fecha no v\xE1lida"), std::string::npos) << r.body.substr(0, 800);
  r = S().Get("ACCION=GRUPOINI&TIPO=OTRO&CODIGO=C01&SESIONID=" + admin);
  EXPECT_NE(r.body.find("Operaci\xF3n de env\xEDos no v\xE1lida"), std::string::npos);
  r = S().Cambia(admin, "ACCION=GRUPOINI&TIPO=BTNINI&CODIGO=NOHAY");
  EXPECT_NE(r.body.find("Centro desconocido"), std::string::npos);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM ENVIOSWEB WHERE ENVIADO<>1"), "0");
}

// The marks are written after the file and with its final name in one
// transaction: when the last mark fails, nothing is marked, the results stay
// unprinted and no batch file is left to fetch.
TEST_P(EnviosTest, UnaMarcaQueFallaNoDejaNiMarcasNiFichero) {
  auto completos = Completos(1);
  ASSERT_EQ(completos.size(), 1u);
  std::string sid = Parte(completos[0], 0), fecha = Parte(completos[0], 1);
  Envio("C01", std::atoi(fecha.c_str()), std::atoll(sid.c_str()), 1, 0);
  std::string estados = Valor("SELECT COUNT(*) FROM AVALOR WHERE SID=" + sid + " AND FECHA=" + fecha +
                              " AND STATUS IN ('G','J','V','W','v','w') AND BAJA=" + kVivo);
  if (GetParam() == "sqlite") {
    Ejecuta("CREATE TRIGGER FALLA BEFORE UPDATE ON BVALOR BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
  } else {
    Ejecuta("CREATE FUNCTION FALLA() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'disco lleno'; END $$ "
            "LANGUAGE plpgsql; CREATE TRIGGER FALLA BEFORE UPDATE ON BVALOR FOR EACH ROW EXECUTE FUNCTION FALLA()");
  }
  int ficheros = PdfsEnSitio();
  Answer r = Lote(Centro(), "FECHA=" + fecha + "&ESTADO=C");
  if (GetParam() == "sqlite") {
    Ejecuta("DROP TRIGGER FALLA");
  } else {
    Ejecuta("DROP TRIGGER FALLA ON BVALOR; DROP FUNCTION FALLA()");
  }
  EXPECT_TRUE(PdfDe(r).empty()) << r.body.substr(0, 600);
  EXPECT_NE(r.body.find("disco lleno"), std::string::npos) << r.body.substr(0, 600);
  EXPECT_EQ(PdfsEnSitio(), ficheros);
  EXPECT_EQ(Valor("SELECT ENVIADO FROM ENVIOSWEB WHERE CENTRO='C01'"), "0");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM AVALOR WHERE SID=" + sid + " AND FECHA=" + fecha +
                  " AND STATUS IN ('G','J','V','W','v','w') AND BAJA=" + kVivo),
            estados);
}

INSTANTIATE_TEST_SUITE_P(Bases, EnviosTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace

namespace {

// A real browser (headless Chromium) opens the centre's status page through
// lighttpd at a desktop and a phone width; the screenshots are left in the
// build directory as envios-1280.png and envios-390.png.
TEST(EnviosNavegador, LaPaginaDeEstadoEnUnNavegador) {
  if (Shell("command -v chromium").empty() || Shell("command -v lighttpd").empty())
    GTEST_SKIP() << "chromium o lighttpd no instalados (install/deps.sh test)";
  int puerto = vv::test::PuertoLibre();
  Site s(true, "--port " + std::to_string(puerto));
  vv::WriteWholeFile(s.Dir() + "/www/estado.html",
                     "<!DOCTYPE html><html><body><form method=\"post\" action=\"/cgi-bin/varuvaro\">"
                     "<input name=\"ACCION\" value=\"ESTADO\"><input name=\"USR\" value=\"C01USR\">"
                     "<input name=\"PWD\" value=\"centro2024\"></form>"
                     "<script>document.forms[0].submit();</script></body></html>");
  vv::test::Servidor servidor(s, puerto);
  ASSERT_TRUE(vv::test::Escucha(puerto));
  std::string url = "http://127.0.0.1:" + std::to_string(puerto) + "/estado.html";
  for (int ancho : {1280, 390}) {
    std::string chromium = vv::test::OrdenChromium(s, ancho, 800);
    std::string dom = Shell(chromium + "--dump-dom '" + url + "' 2>/dev/null");
    EXPECT_NE(dom.find("Descarga de informes"), std::string::npos) << dom.substr(0, 1500);
    EXPECT_NE(dom.find("HazParametros("), std::string::npos);
    std::string png = std::string(VV_BUILD_DIR) + "/envios-" + std::to_string(ancho) + ".png";
    unlink(png.c_str());
    Shell(chromium + "--screenshot=" + png + " '" + url + "' >/dev/null 2>&1");
    auto imagen = vv::ReadWholeFile(png);
    ASSERT_TRUE(imagen.has_value()) << ancho;
    EXPECT_EQ(imagen->substr(1, 3), "PNG");
  }
}

}  // namespace
