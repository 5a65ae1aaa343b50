// Report delivery through the real program in a demo site: the report PDF of
// an analysis (patient, results, units, ranges), printed marks and the audit
// row, the incomplete page, nothing to report, the archived report, attached
// documents in report order, the signature, a failing signature, refused
// access, the patient link with other dates and the stored documents.
// SQLite always; PostgreSQL too when VV_TEST_PGSERVER holds the libpq
// connection of a server where databases may be created.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "SitioDemo.h"
#include "platform/Files.h"

using vv::test::Answer;
using vv::test::Quote;
using vv::test::Lineas;
using vv::test::Shell;
using vv::test::Site;

namespace {

const char kVivo[] = "'3000-01-01 00:00:00'";

class InformesTest : public vv::test::SitioDemoTest {
 protected:
  std::string Sesion(const std::string& usr, const std::string& pwd) const {
    return SitioDemoTest::Sesion("ACCION=ACCESO&USR=" + usr + "&PWD=" + pwd);
  }

  // The PDF that an answer page points at ("" when it points at none).
  std::string PdfDe(const Answer& a) const {
    std::smatch m;
    if (!std::regex_search(a.body, m, std::regex("url=(pdf/[0-9A-Za-z-]+\\.pdf)"))) return "";
    return S().CgiBin() + m[1].str();
  }
  Answer Informe(const std::string& sesion, const std::string& sid, const std::string& fecha,
                 const std::string& mas = "") const {
    return S().Get("ACCION=INFORME&XSID=" + sid + "&XFECHA=" + fecha + mas + "&SESIONID=" + sesion);
  }
  std::string Texto(const std::string& pdf) const { return Shell("pdftotext -layout " + Quote(pdf) + " - 2>/dev/null"); }
  int Paginas(const std::string& pdf) const { return std::atoi(Shell("qpdf --show-npages " + Quote(pdf)).c_str()); }
  int PdfsEnSitio() const {
    return std::atoi(Shell("ls " + Quote(S().CgiBin() + "pdf") + " | grep -c . ").c_str());
  }
  std::string Estados(const std::string& sid, const std::string& fecha) const {
    std::string letras;
    for (const auto& f : Filas("SELECT STATUS FROM AVALOR WHERE SID=" + sid + " AND FECHA=" + fecha +
                               " AND BAJA=" + kVivo + " ORDER BY PRUEBA, MUESTRA"))
      letras += f;
    return letras;
  }
  int Auditorias(const std::string& sid, const std::string& fecha) const {
    return std::atoi(Valor("SELECT COUNT(*) FROM LOPD2 WHERE SID=" + sid + " AND FECHA=" + fecha).c_str());
  }
  // A live complete analysis (SID|FECHA) of the doctor without stored
  // documents: the newest with some validated result not yet printed, or,
  // with n > 0, the n-th oldest (already printed ones included).
  // An ordinary complete analysis of the doctor: the demo patient ACO-1,
  // who shows the pictures, histories and dosing calendar under a centre's
  // model, is left to the tests of those.
  std::string Analisis(const std::string& medico, size_t n = 0) const {
    std::string sql = std::string("SELECT A.SID, A.FECHA FROM ADATOS A WHERE A.DEMO1='") + medico +
                      "' AND A.PID<>'ACO-1' AND A.BLOQUEADO='0' AND A.BAJA=" + kVivo +
                      " AND NOT EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND V.FECHA=A.FECHA AND V.STATUS IN "
                      "('D','F','P','R','d','r') AND V.BAJA=" + kVivo + ")"
                      " AND NOT EXISTS (SELECT 1 FROM DOCUMENTOS D WHERE D.SID=A.SID AND D.FECHA=A.FECHA)"
                      " AND EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND V.FECHA=A.FECHA AND V.STATUS IN " +
                      (n == 0 ? "('G','J','V','W','v','w')" : "('G','J','V','W','v','w','H','h','I','Y','i','y')") +
                      " AND V.BAJA=" + kVivo + ")" + (n == 0 ? " ORDER BY A.FECHA DESC, A.SID" : " ORDER BY A.FECHA, A.SID");
    auto f = Filas(sql);
    return n < f.size() ? f[n] : "";
  }
};

std::string Parte(const std::string& fila, int n) {
  size_t p = 0;
  for (int i = 0; i < n; ++i) p = fila.find('|', p) + 1;
  return fila.substr(p, fila.find('|', p) - p);
}

TEST_P(InformesTest, InformeDeUnAnalisisConPacienteResultadosYMarcas) {
  std::string a = Analisis("M01");
  ASSERT_FALSE(a.empty());
  std::string sid = Parte(a, 0), fecha = Parte(a, 1);
  std::string s = Sesion("DRAPENA", "pena2024");
  std::string antes = Estados(sid, fecha);
  int auditoria = Auditorias(sid, fecha);

  Answer r = Informe(s, sid, fecha);
  std::string pdf = PdfDe(r);
  ASSERT_FALSE(pdf.empty()) << r.body.substr(0, 800);
  // hex("SID-FECHA"), the time, then 128 random bits
  std::string hex;
  for (unsigned char c : sid + "-" + fecha) {
    static const char d[] = "0123456789ABCDEF";
    hex += d[c >> 4];
    hex += d[c & 15];
  }
  EXPECT_TRUE(std::regex_match(vv::BaseName(pdf), std::regex(hex + "[0-9]{14}-[0-9a-f]{32}\\.pdf"))) << pdf;

  std::string texto = Texto(pdf);
  std::string paciente = Valor("SELECT P.NOMBRE FROM PACIENTE P, ADATOS A WHERE P.PID=A.PID AND A.SID=" + sid +
                               " AND A.FECHA=" + fecha + " AND A.BAJA=" + kVivo + " AND P.BAJA=" + kVivo);
  EXPECT_NE(texto.find(paciente), std::string::npos) << texto;
  EXPECT_NE(texto.find("Laboratorio de An"), std::string::npos);
  // every printed test's title and value, and the units and a reference range
  auto resultados = Filas("SELECT P.DESCRIPCION, V.VALOR, P.UNIDADES FROM AVALOR V, PRUEBAS P WHERE V.SID=" + sid +
                          " AND V.FECHA=" + fecha + " AND V.BAJA=" + kVivo + " AND P.CODIGO=V.PRUEBA AND P.BAJA=" +
                          kVivo + " AND V.STATUS IN ('G','J','V','W','v','w','H','h','I','Y','i','y')");
  ASSERT_FALSE(resultados.empty());
  for (const auto& f : resultados) {
    std::string valor = Parte(f, 1);
    if (valor.empty() || valor == "-") continue;
    EXPECT_NE(texto.find(valor), std::string::npos) << f;
  }
  // the units of numeric results (plain ASCII ones: pdftotext writes UTF-8)
  // and reference ranges
  for (const auto& f : resultados) {
    std::string valor = Parte(f, 1), unidades = Parte(f, 2);
    bool ascii = std::all_of(unidades.begin(), unidades.end(), [](char c) { return c > ' ' && c < 127 && c != '^'; });
    if (!ascii || unidades.empty() || valor.empty() || !std::isdigit(static_cast<unsigned char>(valor.back())))
      continue;
    EXPECT_NE(texto.find(unidades), std::string::npos) << f;
  }
  EXPECT_TRUE(std::regex_search(texto, std::regex("\\([0-9.]+ - [0-9.]+\\)"))) << "sin intervalos de referencia";

  // validated results moved to printed, one audit row
  std::string despues = Estados(sid, fecha);
  ASSERT_EQ(antes.size(), despues.size());
  const std::string de = "GJVWvw", a2 = "HhIYiy";
  for (size_t i = 0; i < antes.size(); ++i) {
    size_t k = de.find(antes[i]);
    EXPECT_EQ(despues[i], k == std::string::npos ? antes[i] : a2[k]) << antes << " -> " << despues;
  }
  EXPECT_EQ(Auditorias(sid, fecha), auditoria + 1);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM BVALOR WHERE SID=" + sid + " AND FECHA=" + fecha +
                  " AND QINF IS NOT NULL AND FHINF IS NOT NULL"),
            Valor("SELECT COUNT(*) FROM AVALOR WHERE SID=" + sid + " AND FECHA=" + fecha + " AND BAJA=" + kVivo +
                  " AND STATUS IN ('H','h','I','Y','i','y')"));

  // a second report of the same analysis in the same second gets its own file
  Answer r2 = Informe(s, sid, fecha);
  EXPECT_NE(PdfDe(r2), pdf);
  EXPECT_TRUE(vv::FileExists(pdf));
}

TEST_P(InformesTest, InformeFirmadoValidoParaPdfsig) {
  std::string a = Analisis("M01", 1);
  ASSERT_FALSE(a.empty());
  std::string pdf = PdfDe(Informe(Sesion("DRAPENA", "pena2024"), Parte(a, 0), Parte(a, 1)));
  ASSERT_FALSE(pdf.empty());
  std::string sig = Shell("pdfsig " + Quote(pdf) + " 2>&1");
  EXPECT_NE(sig.find("Signature is Valid"), std::string::npos) << sig;
  EXPECT_NE(sig.find("Laboratorio VaruvAro"), std::string::npos) << sig;
  int rc = 0;
  Shell("qpdf --check " + Quote(pdf) + " >/dev/null 2>&1", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(vv::FileExists(pdf + ".bak"));
}

// A certificate that cannot sign (wrong password, missing or corrupt file, a
// path outside the installation): no file, no printed marks, no audit row,
// and the password never shows.
TEST_P(InformesTest, FirmaFallidaNoDejaInformeNiMarcas) {
  std::string a = Analisis("M01", 2);
  ASSERT_FALSE(a.empty());
  std::string sid = Parte(a, 0), fecha = Parte(a, 1);
  std::string s = Sesion("DRAPENA", "pena2024");
  std::string original = Valor("SELECT PARAMS FROM SECCION WHERE SECCION1='' AND BAJA=" + std::string(kVivo));
  vv::WriteWholeFile(S().CgiBin() + "firma/roto.pfx", "esto no es un certificado");
  const char* casos[] = {"PFX=firma/demo.pfx\r\nPFXPassword=clave-secreta-mala", "PFX=firma/no-existe.pfx",
                         "PFX=firma/roto.pfx\r\nPFXPassword=demo-firma", "PFX=../../data/lab.db"};
  std::string antes = Estados(sid, fecha);
  int auditoria = Auditorias(sid, fecha);
  for (const char* c : casos) {
    Ejecuta("UPDATE SECCION SET PARAMS='" + std::string(c) + "' WHERE SECCION1=''");
    int ficheros = PdfsEnSitio();
    Answer r = Informe(s, sid, fecha);
    EXPECT_EQ(PdfDe(r), "") << c;
    EXPECT_NE(r.body.find("No se ha podido firmar el informe"), std::string::npos) << c << r.body.substr(0, 600);
    EXPECT_EQ(PdfsEnSitio(), ficheros) << c;
    EXPECT_EQ(Estados(sid, fecha), antes) << c;
    EXPECT_EQ(Auditorias(sid, fecha), auditoria) << c;
  }
  std::string log = Shell("cat " + Quote(S().CgiBin()) + "log/*.LOG 2>/dev/null");
  EXPECT_EQ(log.find("clave-secreta-mala"), std::string::npos);
  EXPECT_NE(log.find(" en fichero "), std::string::npos);
  // restore the laboratory's settings for the other cases
  std::string escapado;
  for (char ch : original) escapado += ch == '\'' ? std::string("''") : std::string(1, ch);
  Ejecuta("UPDATE SECCION SET PARAMS=" + std::string("'") + escapado + "' WHERE SECCION1=''");
}

TEST_P(InformesTest, AnalisisIncompletoMuestraLaPaginaDelLaboratorio) {
  std::string a = Valor(std::string("SELECT A.SID, A.FECHA FROM ADATOS A WHERE A.DEMO1='M02' AND A.GLOBAL='W' AND "
                                    "A.BAJA=") + kVivo + " AND EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND "
                        "V.FECHA=A.FECHA AND V.STATUS='P' AND V.BAJA=" + kVivo + ")");
  ASSERT_FALSE(a.empty());
  int ficheros = PdfsEnSitio();
  Answer r = Informe(Sesion("DRIBANEZ", "ibanez2024"), Parte(a, 0), Parte(a, 1));
  EXPECT_NE(r.body.find("a\xFAn no est\xE1 completo"), std::string::npos) << r.body.substr(0, 600);
  EXPECT_NE(r.body.find(Parte(a, 0)), std::string::npos);
  // A page of the portal: its language, title, head and a way back.
  for (const char* trozo : {"<html lang=\"es\">", "<title>Resultados de Laboratorio - An\xE1lisis incompleto</title>",
                            "<header class=\"cabecera\">", "name=\"ACCION\" value=\"MENU\"", "Volver al men\xFA"})
    EXPECT_NE(r.body.find(trozo), std::string::npos) << trozo << "\n" << r.body.substr(0, 900);
  EXPECT_EQ(PdfDe(r), "");
  EXPECT_EQ(PdfsEnSitio(), ficheros);
}

// An analysis without results has nothing to report: one page, without the
// engine's heading.
TEST_P(InformesTest, NadaQueInformarDaUnaPagina) {
  std::string a = Valor(std::string("SELECT A.SID, A.FECHA FROM ADATOS A WHERE A.BAJA=") + kVivo +
                        " AND A.BLOQUEADO='0' AND NOT EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND "
                        "V.FECHA=A.FECHA) ORDER BY A.FECHA DESC");
  ASSERT_FALSE(a.empty());
  std::string pdf = PdfDe(Informe(Sesion("ADMIN", "demo-admin"), Parte(a, 0), Parte(a, 1)));
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(Paginas(pdf), 1);
  EXPECT_EQ(Texto(pdf).find("Nada que informar"), std::string::npos);
}

TEST_P(InformesTest, InformeArchivadoSeEntregaTalCual) {
  std::string a = Valor("SELECT SID, FECHA FROM DOCUMENTOS WHERE PRUEBA='KALDREN'");
  ASSERT_FALSE(a.empty());
  std::string sid = Parte(a, 0), fecha = Parte(a, 1);
  std::string antes = Estados(sid, fecha);
  std::string pdf = PdfDe(Informe(Sesion("DRAPENA", "pena2024"), sid, fecha));
  ASSERT_FALSE(pdf.empty());
  EXPECT_NE(Texto(pdf).find("Informe archivado"), std::string::npos);
  EXPECT_EQ(Paginas(pdf), 1);
  EXPECT_EQ(Estados(sid, fecha), antes);
}

// An archived report that is not a PDF is ignored: the report is composed.
TEST_P(InformesTest, InformeArchivadoQueNoEsPdfSeCompone) {
  std::string a = Analisis("M01", 3);
  ASSERT_FALSE(a.empty());
  std::string sid = Parte(a, 0), fecha = Parte(a, 1);
  Ejecuta("INSERT INTO DOCUMENTOS (SID, FECHA, PRUEBA, DATOS, ALTA, BAJA) VALUES (" + sid + ", " + fecha +
          ", 'KALDREN', 'B64PGh0bWw+bm8gZXMgdW4gUERGPC9odG1sPg==', '2024-01-01 00:00:00', " + kVivo + ")");
  std::string pdf = PdfDe(Informe(Sesion("DRAPENA", "pena2024"), sid, fecha));
  ASSERT_FALSE(pdf.empty());
  EXPECT_NE(Texto(pdf).find("Laboratorio de An"), std::string::npos);
  Ejecuta("DELETE FROM DOCUMENTOS WHERE SID=" + sid + " AND FECHA=" + fecha);
}

// Stored documents follow the report pages in the order of their tests in the
// report (the demo stores the third test's before the first's); a corrupt
// document is skipped.
TEST_P(InformesTest, DocumentosAdjuntosEnElOrdenDelInforme) {
  std::string a = Valor("SELECT SID, FECHA FROM DOCUMENTOS WHERE PRUEBA NOT IN ('KALDREN', '-') GROUP BY SID, FECHA "
                        "HAVING COUNT(*)=2");
  ASSERT_FALSE(a.empty());
  std::string sid = Parte(a, 0), fecha = Parte(a, 1);
  Ejecuta("INSERT INTO DOCUMENTOS (SID, FECHA, PRUEBA, DATOS, ALTA, BAJA) VALUES (" + sid + ", " + fecha +
          ", 'GLU', 'B64JVBERi0xLjQKcm90bw==', '2024-01-01 00:00:00', " + kVivo + ")");
  std::string s = Sesion("DRAPENA", "pena2024");
  std::string pdf = PdfDe(Informe(s, sid, fecha));
  ASSERT_FALSE(pdf.empty());
  int n = Paginas(pdf);
  ASSERT_GE(n, 3);
  std::string penultima = Shell("pdftotext -f " + std::to_string(n - 1) + " -l " + std::to_string(n - 1) + " " +
                                Quote(pdf) + " - 2>/dev/null");
  std::string ultima = Shell("pdftotext -f " + std::to_string(n) + " -l " + std::to_string(n) + " " + Quote(pdf) +
                             " - 2>/dev/null");
  EXPECT_NE(penultima.find("Informe del analizador"), std::string::npos) << penultima;
  EXPECT_NE(ultima.find("Gr\xC3\xA1" "fica del equipo"), std::string::npos) << ultima;
  Ejecuta("DELETE FROM DOCUMENTOS WHERE SID=" + sid + " AND FECHA=" + fecha + " AND PRUEBA='GLU'");
}

// Refused and missing analyses answer alike, so that a user cannot probe
// which analyses exist or are complete.
TEST_P(InformesTest, AccesoDenegadoIgualParaAjenoIncompletoOInexistente) {
  std::string ajeno = Valor(std::string("SELECT SID, FECHA FROM ADATOS WHERE DEMO1='M02' AND GLOBAL='H' AND BAJA=") +
                            kVivo);
  std::string incompleto = Valor(std::string("SELECT A.SID, A.FECHA FROM ADATOS A WHERE A.DEMO1='M02' AND "
                                             "A.GLOBAL='W' AND A.BAJA=") + kVivo +
                                 " AND EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND V.FECHA=A.FECHA AND "
                                 "V.STATUS='P' AND V.BAJA=" + kVivo + ")");
  ASSERT_FALSE(ajeno.empty());
  ASSERT_FALSE(incompleto.empty());
  std::string s = Sesion("DRAPENA", "pena2024");
  std::vector<std::string> respuestas;
  for (const std::string& a : {ajeno, incompleto, std::string("987654|20240101")}) {
    int ficheros = PdfsEnSitio();
    Answer r = Informe(s, Parte(a, 0), Parte(a, 1));
    EXPECT_NE(r.body.find("Acceso denegado al an\xE1lisis"), std::string::npos) << a << r.body.substr(0, 600);
    EXPECT_EQ(r.body.find("no encontrado"), std::string::npos);
    EXPECT_EQ(r.body.find("completo"), std::string::npos);
    EXPECT_EQ(PdfsEnSitio(), ficheros);
    std::smatch m;
    std::regex_search(r.body, m, std::regex("<p class=\"mensaje\"[^>]*>[^<]*</p>"));
    respuestas.push_back(m.str());
  }
  EXPECT_EQ(respuestas[0], respuestas[1]);
  EXPECT_EQ(respuestas[0], respuestas[2]);
  // the stored documents answer the same way
  Answer d = S().Get("ACCION=PDF&XSID=" + Parte(ajeno, 0) + "&XFECHA=" + Parte(ajeno, 1) + "&PRUEBA=HEM&SESIONID=" + s);
  EXPECT_NE(d.body.find("Acceso denegado al an\xE1lisis"), std::string::npos);
}

// The patient's link (UNO) prints the analysis and its other dates of the same
// number, with the background sheet (the centres' model has none), and audits
// each date.
TEST_P(InformesTest, PacienteConOtrasFechasDelMismoAnalisis) {
  std::string f = Valor(std::string("SELECT PID, SID, MAX(FECHA), MIN(FECHA) FROM ADATOS WHERE BAJA=") + kVivo +
                        " AND DEMO0 NOT IN ('C01', 'C02') GROUP BY PID, SID HAVING COUNT(*)>1");
  ASSERT_FALSE(f.empty());
  std::string pid = Parte(f, 0), sid = Parte(f, 1), ultima = Parte(f, 2), primera = Parte(f, 3);
  int a1 = Auditorias(sid, ultima), a2 = Auditorias(sid, primera);
  Answer r = S().Get("ACCION=UNO&USR=" + pid + "&PWD=" + sid);
  std::string pdf = PdfDe(r);
  ASSERT_FALSE(pdf.empty()) << r.body.substr(0, 800);
  std::string texto = Texto(pdf);
  EXPECT_NE(texto.find("Centro sanitario autorizado"), std::string::npos) << "sin hoja de fondo";
  EXPECT_GE(Auditorias(sid, ultima), a1 + 1);
  EXPECT_GE(Auditorias(sid, primera), a2 + 1);
  std::string log = Shell("cat " + Quote(S().CgiBin()) + "log/*.LOG 2>/dev/null");
  EXPECT_NE(log.find("otros:"), std::string::npos);
}

TEST_P(InformesTest, DocumentoGuardadoSeEntregaSinCambios) {
  std::string a = Valor("SELECT SID, FECHA, PRUEBA FROM DOCUMENTOS WHERE PRUEBA NOT IN ('KALDREN', '-') ORDER BY SID");
  ASSERT_FALSE(a.empty());
  std::string s = Sesion("ADMIN", "demo-admin");
  Answer r = S().Get("ACCION=PDF&XSID=" + Parte(a, 0) + "&XFECHA=" + Parte(a, 1) + "&PRUEBA=" + Parte(a, 2) +
                     "&SESIONID=" + s);
  std::string pdf = PdfDe(r);
  ASSERT_FALSE(pdf.empty()) << r.body.substr(0, 600);
  EXPECT_TRUE(std::regex_match(vv::BaseName(pdf), std::regex("[0-9a-f]{32}\\.pdf"))) << pdf;
  std::string esperado = Shell("printf '%s' \"$(" + Consulta() + " " +
                               Quote("SELECT DATOS FROM DOCUMENTOS WHERE SID=" + Parte(a, 0) + " AND FECHA=" +
                                     Parte(a, 1) + " AND PRUEBA='" + Parte(a, 2) + "'") +
                               ")\" | cut -c4- | base64 -d | md5sum");
  EXPECT_EQ(Shell("md5sum < " + Quote(pdf)), esperado);
  Answer no = S().Get("ACCION=PDF&XSID=" + Parte(a, 0) + "&XFECHA=" + Parte(a, 1) + "&PRUEBA=NOHAY&SESIONID=" + s);
  EXPECT_NE(no.body.find("No existe documento"), std::string::npos);
}

// A patient's session reaches its own analyses only.
TEST_P(InformesTest, SesionDePacienteSoloSusAnalisis) {
  Answer l = S().Get("ACCION=PACIENTE&PID=100006&PWD=P100006");
  const std::string marca = "name=\"SESIONID\" value=\"";
  size_t p = l.body.find(marca);
  ASSERT_NE(p, std::string::npos) << l.body.substr(0, 600);
  p += marca.size();
  std::string s = l.body.substr(p, l.body.find('"', p) - p);
  std::string propio = Valor(std::string("SELECT A.SID, A.FECHA FROM ADATOS A WHERE A.PID='100006' AND A.BAJA=") +
                             kVivo + " AND A.DEMO0 NOT IN ('C01', 'C02') ORDER BY A.FECHA");
  std::string ajeno = Valor(std::string("SELECT SID, FECHA FROM ADATOS WHERE PID<>'100006' AND BAJA=") + kVivo +
                            " ORDER BY FECHA");
  ASSERT_FALSE(propio.empty());
  EXPECT_FALSE(PdfDe(Informe(s, Parte(propio, 0), Parte(propio, 1))).empty());
  Answer r = Informe(s, Parte(ajeno, 0), Parte(ajeno, 1));
  EXPECT_EQ(PdfDe(r), "");
  EXPECT_NE(r.body.find("Acceso denegado al an\xE1lisis"), std::string::npos) << r.body.substr(0, 600);
}

// A report of a thousand results is made in full and every result is marked;
// a background sheet that cannot be drawn as written still leaves the report.
TEST_P(InformesTest, MilResultadosYHojaDeFondoRara) {
  std::string a = Analisis("M01", 4);
  ASSERT_FALSE(a.empty());
  std::string sid = Parte(a, 0), fecha = Parte(a, 1);
  // SEDIM is on the laboratory's never-printed list
  auto pruebas = Filas(std::string("SELECT CODIGO FROM PRUEBAS WHERE CLASE='1' AND CODIGO<>'SEDIM' AND BAJA=") + kVivo +
                       " ORDER BY CODIGO");
  ASSERT_GE(pruebas.size(), 10u);
  for (int lote = 0; lote < 10; ++lote) {
    std::string sql;
    for (int i = lote * 100; i < lote * 100 + 100; ++i) {
      sql += sql.empty() ? "INSERT INTO AVALOR (SID, FECHA, PRUEBA, MUESTRA, ORDEN, STATUS, VALOR, ALTA, BAJA) VALUES "
                         : ",";
      sql += "(" + sid + ", " + fecha + ", '" + pruebas[static_cast<size_t>(i) % pruebas.size()] + "', 'L" +
             std::to_string(i) + "', " + std::to_string(1000 + i) + ", 'V', '" + std::to_string(i) +
             ".5', '2024-01-01 00:00:00', " + kVivo + ")";
    }
    Ejecuta(sql);
  }
  std::string hoja = Valor("SELECT LIBRE FROM LOCAL WHERE BLOQUE='HOJAS' AND ITEMS='FONDOWEB'");
  Ejecuta("UPDATE LOCAL SET LIBRE='<TABLE><TR><TD>[#A][!A]<IMG SRC=\"/etc/passwd.BMP\"><hPIE><XML>' "
          "WHERE BLOQUE='HOJAS' AND ITEMS='FONDOWEB'");
  Ejecuta("UPDATE WEBGRUPOS SET PARAMETROS=PARAMETROS || '\r\nCONLOGO=S' WHERE CODIGO='CONSULTA1'");
  Answer r = Informe(Sesion("DRAPENA", "pena2024"), sid, fecha);
  Ejecuta("UPDATE WEBGRUPOS SET PARAMETROS=REPLACE(PARAMETROS, '\r\nCONLOGO=S', '') WHERE CODIGO='CONSULTA1'");
  std::string pdf = PdfDe(r);
  ASSERT_FALSE(pdf.empty()) << r.body.substr(0, 600);
  EXPECT_GT(Paginas(pdf), 20);
  EXPECT_NE(Texto(pdf).find("999.5"), std::string::npos);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM AVALOR WHERE SID=" + sid + " AND FECHA=" + fecha + " AND STATUS='I' AND "
                  "MUESTRA LIKE 'L%'"),
            "1000");
  std::string log = Shell("cat " + Quote(S().CgiBin()) + "log/*.LOG 2>/dev/null");
  EXPECT_NE(log.find("Fondo: "), std::string::npos);
  std::string escapada;
  for (char ch : hoja) escapada += ch == '\'' ? std::string("''") : std::string(1, ch);
  Ejecuta("UPDATE LOCAL SET LIBRE='" + escapada + "' WHERE BLOQUE='HOJAS' AND ITEMS='FONDOWEB'");
  Ejecuta("DELETE FROM AVALOR WHERE SID=" + sid + " AND FECHA=" + fecha + " AND MUESTRA LIKE 'L%'");
}

INSTANTIATE_TEST_SUITE_P(Bases, InformesTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& i) { return i.param; });

}  // namespace
