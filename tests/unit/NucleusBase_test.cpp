// The kernel against real laboratory databases made from the schema and one
// scenario script each: the same suite on SQLite and, when tests/pg/start.sh
// gave a server (VV_PG_CONN), on PostgreSQL.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <cstring>

#include "SitioNucleo.h"
#include "kernel/Fechas.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"
#include "platform/Odbc.h"
#include "platform/Error.h"
#include "platform/Log.h"

using namespace vv;
using vv::prueba::SitioNucleo;

namespace {

// NAME=VALUE lines with the names upper-cased: PostgreSQL reports column
// names in lower case.
std::vector<std::string> NombresEnMayusculas(std::vector<std::string> lineas) {
  for (auto& l : lineas) l = Upper(l.substr(0, l.find('='))) + l.substr(l.find('='));
  return lineas;
}

class NucleoBD : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "pg" && !prueba::HayPostgres()) GTEST_SKIP() << "sin servidor PostgreSQL (VV_PG_CONN)";
    sitio = std::make_unique<SitioNucleo>(GetParam());
  }
  std::unique_ptr<SitioNucleo> sitio;
};

double Momento(int a, int m, int d, int h = 0, int n = 0, int s = 0) { return CodificaFechaHora(a, m, d, h, n, s); }

}  // namespace

TEST_P(NucleoBD, CargaUnAnalisisCompleto) {
  sitio->Escenario("analisis");
  auto k = sitio->Nucleo();
  ASSERT_TRUE(k->Conectado());
  EXPECT_EQ(k->DobleVal(), "Dra. Valida");
  EXPECT_EQ(k->FechaVal(), 20230101);
  EXPECT_TRUE(k->ExternoFijo());
  EXPECT_EQ(k->LABORATORIO, "Laboratorio de pruebas");

  ASSERT_TRUE(k->LeeAnalisis("1001", "20231015"));
  const TPaciente& p = k->Paciente;
  EXPECT_EQ(p.Pid, "P1");
  EXPECT_EQ(p.Ape1, "GARCIA");  // the live version, not the removed one
  EXPECT_EQ(p.Sexo, "M");
  EXPECT_EQ(p.Compac, "linea uno\n*no se imprime\nlinea tres");
  EXPECT_EQ(p.ExtraCod[3], "E3");
  EXPECT_EQ(p.Extra[0], "Extra cero");
  EXPECT_EQ(p.Extra[4], "Extra cuatro");
  EXPECT_EQ(p.Extra[1], "");
  EXPECT_DOUBLE_EQ(p.Alta, Momento(2020, 1, 2, 3, 4, 5));
  EXPECT_EQ(p.Edad, "43a");
  EXPECT_NEAR(p.EdadReal, 43.0503, 1e-9);

  const Tadatos& a = k->Analisis;
  EXPECT_EQ(a.Sid, "1001");
  EXPECT_EQ(a.Fecha, "20231015");
  EXPECT_EQ(a.Global, "V");
  EXPECT_EQ(a.Pruebas, "+GLU\\+UREA\\HEMO\\\\+NO");
  EXPECT_EQ(a.AuxFecha, "20231014");
  EXPECT_EQ(a.NF, "N1");
  EXPECT_EQ(a.SF, "S1");
  EXPECT_EQ(k->Idioma, "EN");
  EXPECT_EQ(a.Datos[0], "C01");
  EXPECT_EQ(a.Datos[2], "CENTRO A");
  EXPECT_EQ(a.Datos[10], "Centro uno");
  EXPECT_EQ(a.Datos[13], "Texto tres");
  EXPECT_EQ(a.Datos[21], "POL-1");
  EXPECT_EQ(a.Datos[29], "POL-9");
  EXPECT_EQ(a.Datos[30], "DRV");
  EXPECT_EQ(a.Datos[31], "DRV");
  EXPECT_EQ(a.Datos[32], "validado");
  EXPECT_EQ(a.Nfac, "FAC1");
  EXPECT_EQ(a.Ffactura, "20231020");
  EXPECT_DOUBLE_EQ(a.FechaValidacion, Momento(2023, 10, 16, 10));
  EXPECT_DOUBLE_EQ(a.FechaCreacion, Momento(2023, 10, 14, 8));
  EXPECT_DOUBLE_EQ(a.Alta, Momento(2023, 10, 15, 9));
  EXPECT_TRUE(k->Bloqueado);
  EXPECT_TRUE(k->CondicionAnalisis("DEMO2=\"CENTRO A\" & SID>1000"));

  // Kept by ORDEN: HEMO (1), UREA (2), then GLU and CREA (5) in the order
  // in which the database gave them; Numero is the order of reading, which
  // the query's ORDER BY makes the same.
  ASSERT_EQ(k->Resultados.size(), 4u);
  EXPECT_EQ(k->Resultados[0].Prueba, "HEMO");
  EXPECT_EQ(k->Resultados[1].Prueba, "UREA");
  int iGlu = k->BuscaPrueba("GLU") - 1, iCrea = k->BuscaPrueba("CREA") - 1;
  ASSERT_GE(iGlu, 2);
  ASSERT_GE(iCrea, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(k->Resultados[i].Numero, i + 1);
  const tResultado& glu = k->Resultados[iGlu];
  EXPECT_EQ(glu.Valor, "95");
  EXPECT_EQ(glu.Resultado, "95");
  EXPECT_EQ(glu.Comentario, "en ayunas");
  EXPECT_EQ(glu.Estado, 'V');
  EXPECT_EQ(glu.TipoBin, 'X');
  EXPECT_EQ(glu.Marca, '-');
  EXPECT_EQ(glu.SignoQVal, 1);
  EXPECT_EQ(glu.QMod, "M1");
  EXPECT_EQ(glu.QVal, "V1");  // the removed audit row does not count
  EXPECT_DOUBLE_EQ(glu.FhVal, Momento(2023, 10, 15, 12));
  EXPECT_EQ(glu.FhInf, 0);
  const tResultado& urea = k->Resultados[1];
  EXPECT_EQ(urea.Muestra, "S");
  EXPECT_EQ(urea.TipoBin, 'B');
  EXPECT_EQ(urea.SignoQVal, -1);
  EXPECT_DOUBLE_EQ(urea.FhInf, Momento(2023, 10, 16, 8));
  const tResultado& hemo = k->Resultados[0];
  EXPECT_EQ(hemo.Estado, 'v');
  EXPECT_EQ(hemo.FhMod, 0);  // no audit row
  EXPECT_EQ(hemo.QVal, "");
  EXPECT_EQ(k->Resultados[iCrea].Estado, 'R');

  EXPECT_EQ(k->FechaInforme(), 0);  // CREA is pending
  EXPECT_EQ(k->PendienteEnLista(",GLU@,CREA@"), iCrea + 1);
  EXPECT_EQ(k->BuscaResultado("UREA@S"), 2);
  EXPECT_EQ(k->DatoAnalisis("comentario"), "linea uno\r\nlinea tres");
  EXPECT_EQ(k->DatoAnalisis("demo3"), "Texto tres");
}

TEST_P(NucleoBD, SinValidacionDobleNoSeLeeAdatosval) {
  sitio->Escenario("analisis");
  sitio->Admin().Execute("UPDATE LOCAL SET LIBRE='FechaVal=20240101' WHERE BLOQUE='SISTEMA'");
  auto k = sitio->Nucleo();
  ASSERT_TRUE(k->LeeAnalisis("1001", "20231015"));
  EXPECT_EQ(k->Analisis.Datos[30], "");
  EXPECT_EQ(k->Analisis.FechaValidacion, 0);
  EXPECT_FALSE(k->ExternoFijo());
}

TEST_P(NucleoBD, InformixNoOrdenaEnLaBasePeroElNucleoSi) {
  sitio->Escenario("analisis");
  sitio->Ini("Tipo=informix\r\n");
  auto k = sitio->Nucleo();
  ASSERT_TRUE(k->LeeAnalisis("1001", "20231015"));
  ASSERT_EQ(k->Resultados.size(), 4u);
  EXPECT_EQ(k->Resultados[0].Prueba, "HEMO");
  EXPECT_EQ(k->Resultados[3].Orden, 5);
}

TEST_P(NucleoBD, AnalisisIncompletos) {
  sitio->Escenario("incompletos");
  auto k = sitio->Nucleo();
  // No patient row: false, but the results are there.
  EXPECT_FALSE(k->LeeAnalisis("1002", "20240310"));
  EXPECT_EQ(k->Analisis.Pid, "P404");
  EXPECT_EQ(k->Paciente.Pid, "P404");
  EXPECT_EQ(k->Paciente.Edad, "");
  ASSERT_EQ(k->Resultados.size(), 1u);
  EXPECT_EQ(k->Resultados[0].Valor, "101");

  // NULLs everywhere read as empty texts and zero dates.
  EXPECT_TRUE(k->LeeAnalisis("1003", "20240214"));
  EXPECT_EQ(k->Paciente.Ape1, "");
  EXPECT_EQ(k->Paciente.Sexo, "X");
  EXPECT_EQ(k->Paciente.Fnac, "");
  EXPECT_EQ(k->Paciente.Edad, "");
  EXPECT_EQ(k->Paciente.Alta, 0);
  EXPECT_EQ(k->Analisis.Global, "");
  EXPECT_EQ(k->Analisis.Alta, 0);
  EXPECT_FALSE(k->Bloqueado);
  ASSERT_EQ(k->Resultados.size(), 1u);
  EXPECT_EQ(k->Resultados[0].Estado, 'P');
  EXPECT_EQ(k->Resultados[0].EstadoLeido, 'P');
  EXPECT_EQ(k->Resultados[0].Orden, 0);
  EXPECT_EQ(k->Resultados[0].Valor, "");
  EXPECT_EQ(k->Resultados[0].SignoQVal, 1);

  // A removed analysis, an unknown one, and numbers that are not numbers:
  // false, nothing loaded.
  for (auto [sid, fecha] : {std::pair<const char*, const char*>{"1004", "20240101"}, {"999", "20240101"},
                            {"1001 or 1=1", "20231015"}, {"1001", "20231015;drop table adatos"}, {"", ""}}) {
    k->LeeAnalisis("1002", "20240310");
    EXPECT_FALSE(k->LeeAnalisis(sid, fecha)) << sid;
    EXPECT_TRUE(k->Resultados.empty()) << sid;
    EXPECT_EQ(k->Analisis.Pid, "") << sid;
    EXPECT_EQ(k->Paciente.Pid, "") << sid;
    EXPECT_EQ(k->ResultadoActual(), nullptr);
    EXPECT_EQ(k->Analisis.Sid, sid);
  }
  EXPECT_EQ(k->PrimeraFila("select count(*) from adatos"), "3");
}

TEST_P(NucleoBD, TextosConComillasBarrasYBytesAltos) {
  std::string raro = "O'Brien \\ \"x\" ";
  for (int c = 0x80; c <= 0xFF; ++c) raro += static_cast<char>(c);
  std::string pid = "P'1\\";
  std::string demo1 = "D'\\\x80\xFF\xE9";  // what the condition language can quote
  auto& b = sitio->Admin();
  b.Execute("INSERT INTO PACIENTE (PID, APE1, COMPAC, FNAC, SEXO, BAJA) VALUES (?, ?, ?, 20000101, 'H', "
            "'3000-01-01 00:00:00')", {pid, raro.substr(0, 40), raro});
  b.Execute("INSERT INTO ADATOS (SID, FECHA, PID, COMANA, DEMO1, DEMOS, BAJA) VALUES (7, 20240101, ?, ?, ?, ?, "
            "'3000-01-01 00:00:00')", {pid, raro, demo1, "1=" + raro});
  b.Execute("INSERT INTO AVALOR (SID, FECHA, PRUEBA, MUESTRA, VALOR, COMENTARIO, BAJA) VALUES (7, 20240101, ?, ?, ?, "
            "?, '3000-01-01 00:00:00')", {"G'\\", "M\xF1", raro.substr(0, 200), raro});
  b.Execute("INSERT INTO BVALOR (SID, FECHA, PRUEBA, MUESTRA, QVAL, FHVAL, BAJA) VALUES (7, 20240101, ?, ?, ?, "
            "'2024-01-02 03:04:05', '3000-01-01 00:00:00')", {"G'\\", "M\xF1", "Q\xE9"});
  auto k = sitio->Nucleo();
  ASSERT_TRUE(k->LeeAnalisis("7", "20240101"));
  EXPECT_EQ(k->Paciente.Pid, pid);
  EXPECT_EQ(k->Paciente.Ape1, raro.substr(0, 40));
  EXPECT_EQ(k->Paciente.Compac, raro);
  EXPECT_EQ(k->Analisis.Comana, raro);
  EXPECT_EQ(k->Analisis.Datos[11], raro);
  ASSERT_EQ(k->Resultados.size(), 1u);
  EXPECT_EQ(k->Resultados[0].Valor, raro.substr(0, 200));
  EXPECT_EQ(k->Resultados[0].Comentario, raro);
  EXPECT_EQ(k->Resultados[0].QVal, "Q\xE9");
  EXPECT_DOUBLE_EQ(k->Resultados[0].FhVal, Momento(2024, 1, 2, 3, 4, 5));
  EXPECT_TRUE(k->CondicionAnalisis("DEMO1=\"" + demo1 + "\""));
  k->AnotaConsulta("", "W");
  EXPECT_EQ(k->PrimeraFila("SELECT QUIEN, FECHA, SID, MODULO FROM LOPD2"), pid + "|20240101|7|W");
}

TEST_P(NucleoBD, UnaColumnaQueFaltaEsUnErrorYNoDejaNadaCargado) {
  sitio->Escenario("analisis");
  sitio->Ini("global=ESTADO_GLOBAL\r\n");
  auto k = sitio->Nucleo();
  ASSERT_TRUE(k->Conectado());
  try {
    k->LeeAnalisis("1001", "20231015");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("ESTADO_GLOBAL"), std::string::npos) << e.what();
  }
  EXPECT_EQ(k->Analisis.Pid, "");
  EXPECT_EQ(k->Paciente.Ape1, "");
  EXPECT_TRUE(k->Resultados.empty());

  // A table that is missing: the results phase is logged and refused whole.
  sitio->Ini("");
  k.reset();
  k = sitio->Nucleo();
  sitio->Admin().Execute("DROP TABLE BVALOR");
  EXPECT_THROW(k->LeeAnalisis("1001", "20231015"), Error);
  EXPECT_TRUE(k->Resultados.empty());
  sitio->Admin().Execute("DROP TABLE AVALOR");
  try {
    k->LeeAnalisis("1001", "20231015");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("No se pueden leer los resultados del an\xE1lisis", 0), 0u) << e.what();
  }
  EXPECT_TRUE(k->Resultados.empty());
  EXPECT_EQ(k->Analisis.Pid, "");
}

TEST_P(NucleoBD, BaseCaidaOQueRechazaElAcceso) {
  const std::string logAnterior = DameLog().Fichero();
  DameLog().SetFichero(sitio->Dir() + "nucleo");
  // PostgreSQL refuses the user AUTO of a site without credentials file
  // whose connection string names no user; the SQLite driver cannot open a
  // database in a directory that does not exist.
  std::filesystem::remove(sitio->Dir() + "Tarvo.cft");
  std::string sinUsuario = sitio->Base();
  for (const char* clave : {"Uid=postgres;", "Pwd=x;"}) {
    size_t p = sinUsuario.find(clave);
    if (p != std::string::npos) sinUsuario.erase(p, std::strlen(clave));
  }
  if (GetParam() == "sqlite") sinUsuario += "x/no/existe/lab.db";
  sitio->Ini("base=" + sinUsuario + "\r\n");
  auto k = sitio->Nucleo();
  EXPECT_FALSE(k->Conectado());
  EXPECT_THROW(k->LeeAnalisis("1001", "20231015"), Error);
  auto log = ReadWholeFile(DameLog().NombreDelDia(std::chrono::system_clock::now())).value_or("");
  DameLog().SetFichero(logAnterior);
  EXPECT_NE(log.find("Credenciales: no existe " + sitio->Dir() + "Tarvo.cft"), std::string::npos) << log;
  EXPECT_NE(log.find("Credenciales: usuario AUTO, clave por defecto"), std::string::npos) << log;
  EXPECT_NE(log.find("error conexi\xF3n: No se puede conectar con la base de datos"), std::string::npos) << log;
  EXPECT_NE(log.find("UID=AUTO;PWD=****"), std::string::npos) << log;
  EXPECT_EQ(log.find("labweb"), std::string::npos) << log;  // never the password itself

  // A server that is down.
  if (GetParam() == "pg") {
    k.reset();
    std::string cs = sitio->Base();
    cs.replace(cs.find("Port=") + 5, cs.find(';', cs.find("Port=")) - cs.find("Port=") - 5, "1");
    sitio->Ini("base=" + cs + "\r\n");
    k = sitio->Nucleo();
    EXPECT_FALSE(k->Conectado());
  }
}

TEST_P(NucleoBD, CredencialesDelFicheroCifrado) {
  // The file's user wins over the connection string's.
  sitio->Credenciales("USR=nadie\r\nPWD=x\r\n");
  auto k = sitio->Nucleo();
  if (GetParam() == "pg") {
    EXPECT_FALSE(k->Conectado());
  }
  k.reset();
  // Empty values leave the connection string's user and password.
  sitio->Credenciales("USR=\r\nPWD=\r\n");
  k = sitio->Nucleo();
  EXPECT_TRUE(k->Conectado());
  k.reset();
  sitio->Credenciales("PWD=x\r\nUSR=postgres\r\n");
  k = sitio->Nucleo();
  EXPECT_TRUE(k->Conectado());
  k->CierraConexion();
  EXPECT_FALSE(k->Conectado());
  EXPECT_THROW(k->PrimeraFila("select 1 from LOCAL"), Error);
  k->Reconecta();
  EXPECT_TRUE(k->Conectado());
  EXPECT_EQ(k->PrimeraFila("select count(*) from LOCAL"), "0");
}

TEST_P(NucleoBD, ComandoInicial) {
  if (GetParam() == "pg") GTEST_SKIP() << "en PostgreSQL el comando inicial ya elige el esquema de la prueba";
  sitio->Ini("inicial=CREATE TEMP TABLE INICIAL_HECHO (X INTEGER)\r\n");
  auto k = sitio->Nucleo();
  ASSERT_TRUE(k->Conectado());
  EXPECT_EQ(k->ValorConsulta("select count(*) from INICIAL_HECHO"), "0");
  k.reset();
  sitio->Ini("inicial=ESTO NO ES SQL\r\n");
  k = sitio->Nucleo();
  EXPECT_FALSE(k->Conectado());
}

TEST_P(NucleoBD, AyudantesDeConsulta) {
  sitio->Escenario("consultas");
  auto k = sitio->Nucleo();
  using L = std::vector<std::string>;
  EXPECT_EQ(k->ConsultaLista("select CODIGO, RESPUESTA from PRUEBAS where CODIGO<>'COLE' order by CODIGO", true,
                             true),
            (L{"GLU|2|", "UREA|3|"}));
  EXPECT_EQ(k->ConsultaLista("select CODIGO from PRUEBAS where CODIGO=?", true, true, {"UREA"}), (L{"UREA|"}));
  EXPECT_EQ(NombresEnMayusculas(k->ConsultaLista("select CODIGO, RESPUESTA from PRUEBAS where CODIGO='GLU'",
                                                 false, true)),
            (L{"CODIGO=GLU", "RESPUESTA=2"}));
  EXPECT_TRUE(k->ConsultaLista("select * from NO_EXISTE where 1=1", true, true).empty());
  EXPECT_EQ(k->FilasConsulta("select CODIGO, DESCRIPCION from PRUEBAS where CODIGO=? order by BAJA", ';', {"UREA"}),
            (L{"UREA;Urea antigua;", "UREA;Urea;"}));
  EXPECT_EQ(k->PrimeraFila("select CODIGO, RESPUESTA from PRUEBAS where CODIGO='COLE'"), "COLE|9");
  EXPECT_EQ(k->PrimeraFila("select CODIGO from PRUEBAS where CODIGO='NADA'"), "");
  EXPECT_EQ(k->PrimeraFilaFechas("select CODIGO, ALTA, RESPUESTA from PRUEBAS where CODIGO='COLE'"),
            "COLE|2020-01-01 00:00:00|9");
  EXPECT_EQ(NombresEnMayusculas(
                k->PrimeraFilaCampos("select CODIGO, DESCRIPCION, LABEXTERNO from PRUEBAS where CODIGO='GLU'")),
            (L{"CODIGO=GLU", "DESCRIPCION=Glucosa"}));
  EXPECT_EQ(k->ListaColumna("select CODIGO from PRUEBAS where BAJA=" + k->T3000() + " order by CODIGO"),
            "COLE,GLU,UREA,");
  EXPECT_EQ(k->ValorConsulta("#select DESCRIPCION from PRUEBAS where CODIGO=? and BAJA=" + k->T3000(), {"UREA"}),
            "Urea");
  EXPECT_EQ(k->ValorConsulta("select DESCRIPCION from PRUEBAS where CODIGO='NADA'"), "");
  EXPECT_EQ(k->EjecutaSQL("UPDATE PRUEBAS SET RESPUESTA=4 WHERE CODIGO=?", {"GLU"}), 1);
  // A picture: every byte comes back as it went in.
  std::string hex;
  for (int c = 0; c < 256; ++c) hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15];
  k->EjecutaSQL(GetParam() == "pg" ? "INSERT INTO ANAGRAMAS (CODIGO, ANAGRAMA) VALUES ('LOGO', decode('" + hex + "', 'hex'))"
                                   : "INSERT INTO ANAGRAMAS (CODIGO, ANAGRAMA) VALUES ('LOGO', X'" + hex + "')");
  std::string bytes = k->LeeBlob("select ANAGRAMA from ANAGRAMAS where CODIGO=?", {"LOGO"});
  ASSERT_EQ(bytes.size(), 256u);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(static_cast<unsigned char>(bytes[c]), c);
  EXPECT_EQ(k->LeeBlob("select DESCRIPCION from PRUEBAS where CODIGO='COLE'"), "Colesterol");
  EXPECT_EQ(k->LeeBlob("select ANAGRAMA from ANAGRAMAS where CODIGO='NADA'"), "");
  EXPECT_THROW(k->PrimeraFila("select * from NO_EXISTE"), Error);
}

// Texts are read in chunks, a short one first: every length around the
// chunk sizes comes back whole, in one row, beside short columns.
TEST_P(NucleoBD, TextosLargosSeLeenEnteros) {
  auto texto = [](size_t i, size_t largo) {
    std::string t;
    for (size_t c = 0; c < largo; ++c) t += static_cast<char>('a' + (c * 7 + i) % 26);
    return t;
  };
  auto& b = sitio->Admin();
  std::vector<size_t> largos{0, 1, 510, 511, 512, 513, 1023, 1024, 65535, 65536, 65537, 200000};
  for (size_t i = 0; i < largos.size(); ++i)
    b.Execute("INSERT INTO AVALOR (SID, FECHA, PRUEBA, MUESTRA, COMENTARIO, BAJA) VALUES (9, 20240101, ?, '', ?, "
              "'3000-01-01 00:00:00')", {"L" + std::to_string(i), texto(i, largos[i])});
  auto k = sitio->Nucleo();
  db::Query q(k->Conexion(), "SELECT PRUEBA, COMENTARIO, SID FROM AVALOR WHERE SID=9");
  size_t vistas = 0;
  while (q.Next()) {
    size_t i = std::stoul(q.Get(0).substr(1));
    ASSERT_LT(i, largos.size());
    EXPECT_EQ(q.Get(1).size(), largos[i]) << q.Get(0);
    EXPECT_TRUE(q.Get(1) == texto(i, largos[i])) << q.Get(0);
    EXPECT_EQ(q.Get(2), "9");
    ++vistas;
  }
  EXPECT_EQ(vistas, largos.size());
}

// One prepared statement run again with other values: after a partial read,
// after its end, with no rows.
TEST_P(NucleoBD, ConsultaRepetidaConOtrosValores) {
  sitio->Escenario("consultas");
  auto k = sitio->Nucleo();
  db::Query q(k->Conexion(), "select DESCRIPCION from PRUEBAS where CODIGO=? order by BAJA", {std::string("UREA")});
  ASSERT_TRUE(q.Next());
  EXPECT_EQ(q.Get(0), "Urea antigua");
  q.Repite({std::string("GLU")});
  ASSERT_TRUE(q.Next());
  EXPECT_EQ(q.Get(0), "Glucosa");
  EXPECT_FALSE(q.Next());
  EXPECT_FALSE(q.Next());
  q.Repite({std::string("NADA")});
  EXPECT_FALSE(q.Next());
  q.Repite({std::string("UREA")});
  std::vector<std::string> todas;
  while (q.Next()) todas.push_back(q.Get(0));
  EXPECT_EQ(todas, (std::vector<std::string>{"Urea antigua", "Urea"}));
  // The connection still serves other statements meanwhile.
  EXPECT_EQ(k->ValorConsulta("select DESCRIPCION from PRUEBAS where CODIGO='COLE'"), "Colesterol");
}

// What a query tells of its columns (width of a text, binary content)
// comes with it when it is handed on.
TEST_P(NucleoBD, LaConsultaEntregadaConservaSusColumnas) {
  auto k = sitio->Nucleo();
  db::Query a(k->Conexion(), "select DESCRIPCION, ANAGRAMA from ANAGRAMAS where 1=0");
  EXPECT_EQ(a.ColumnSize(0), 80u);
  EXPECT_FALSE(a.IsBinary(0));
  EXPECT_TRUE(a.IsBinary(1));
  db::Query b(std::move(a));
  EXPECT_EQ(b.ColumnSize(0), 80u);
  EXPECT_TRUE(b.IsBinary(1));
  db::Query c(k->Conexion(), "select CODIGO from PRUEBAS where 1=0");
  c = std::move(b);
  EXPECT_EQ(c.ColumnSize(0), 80u);
  EXPECT_TRUE(c.IsBinary(1));
}

TEST_P(NucleoBD, NumeracionDeFicherosTemporales) {
  auto k = sitio->Nucleo();
  std::string t1 = k->FicheroTemporal();
  EXPECT_EQ(t1, sitio->Dir() + "TMP/00000001.tmp");
  EXPECT_TRUE(IsDirectory(sitio->Dir() + "TMP"));
  EXPECT_EQ(k->FicheroTemporal(), sitio->Dir() + "TMP/00000002.tmp");
  EXPECT_EQ(k->ValorConsulta("select count(*) from CONSTS where ITEMS='TEMPORAL'"), "1");
  k->EjecutaSQL("UPDATE CONSTS SET VALORN=100000000 WHERE ITEMS='TEMPORAL'");
  EXPECT_EQ(k->FicheroTemporal(), sitio->Dir() + "TMP/100000001.tmp");
  EXPECT_EQ(k->FicheroTemporal(), sitio->Dir() + "TMP/00000001.tmp");  // starts again
  k->EjecutaSQL("UPDATE CONSTS SET VALORN=NULL WHERE ITEMS='TEMPORAL'");
  EXPECT_EQ(k->FicheroTemporal(), sitio->Dir() + "TMP/00000001.tmp");
}

TEST_P(NucleoBD, NumeracionSinRepetirEntreProcesos) {
  sitio->Admin().Execute("INSERT INTO CONSTS (BLOQUE,ITEMS,VALORN) VALUES ('SISTEMA','TEMPORAL',0)");
  constexpr int kProcesos = 4, kNumeros = 15;
  std::vector<pid_t> hijos;
  for (int p = 0; p < kProcesos; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string nombres;
      try {
        Tnucleus k(sitio->Dir());
        for (int i = 0; i < kNumeros; ++i) nombres += BaseName(k.FicheroTemporal()) + "\n";
      } catch (const std::exception& e) {
        nombres += std::string("ERROR ") + e.what() + "\n";
      }
      WriteWholeFile(sitio->Dir() + "hijo" + std::to_string(p), nombres);
      _exit(0);
    }
    hijos.push_back(pid);
  }
  for (pid_t h : hijos) waitpid(h, nullptr, 0);
  std::set<std::string> vistos;
  for (int p = 0; p < kProcesos; ++p) {
    std::string t = ReadWholeFile(sitio->Dir() + "hijo" + std::to_string(p)).value_or("");
    EXPECT_EQ(t.find("ERROR"), std::string::npos) << t;
    for (size_t i = 0, f; (f = t.find('\n', i)) != std::string::npos; i = f + 1) vistos.insert(t.substr(i, f - i));
  }
  EXPECT_EQ(vistos.size(), static_cast<size_t>(kProcesos * kNumeros));
  EXPECT_EQ(sitio->Admin().Scalar("SELECT VALORN FROM CONSTS WHERE ITEMS='TEMPORAL'"),
            std::to_string(kProcesos * kNumeros));
}

TEST_P(NucleoBD, FechaDeEntrega) {
  sitio->Escenario("consultas");
  // An analysis of today with GLU (2 days) and UREA (3 days; the removed
  // version's 40 days do not count); Saturdays and Sundays are holidays.
  int hoy = FechaAEntero(Ahora());
  std::string f = std::to_string(hoy);
  auto& b = sitio->Admin();
  b.Execute("INSERT INTO ADATOS (SID, FECHA, PID, BAJA) VALUES (9, " + f + ", 'P9', '3000-01-01 00:00:00')");
  for (const char* prueba : {"GLU", "UREA"})
    b.Execute("INSERT INTO AVALOR (SID, FECHA, PRUEBA, MUESTRA, BAJA) VALUES (9, " + f + ", ?, '', "
              "'3000-01-01 00:00:00')", {std::string(prueba)});
  auto k = sitio->Nucleo();
  k->LeeAnalisis("9", f);
  ASSERT_EQ(k->Resultados.size(), 2u);
  std::string festivos = k->PrimeraFila("select LIBRE from CONSTS where ITEMS='FESTIVOS'");
  EXPECT_EQ(k->FechaEntrega(), TextoFecha(SumaDiasLaborables(hoy, 3, festivos)));
  EXPECT_GE(SumaDiasLaborables(hoy, 3, festivos), DiaSiguiente(DiaSiguiente(DiaSiguiente(hoy))));
  // An analysis from long ago is already delivered.
  k->Analisis.Fecha = "20200101";
  EXPECT_EQ(k->FechaEntrega(), "");
  k->Resultados.clear();
  EXPECT_EQ(k->FechaEntrega(), "");
}

TEST_P(NucleoBD, RegistroDeConsultas) {
  sitio->Escenario("analisis");
  auto k = sitio->Nucleo();
  ASSERT_TRUE(k->LeeAnalisis("1001", "20231015"));
  k->AnotaConsulta("", "W");
  k->AnotaConsulta("DR'X", "W");
  k->Paciente.Pid = "12345678901";  // too long to name anybody: the analysis does
  k->AnotaConsulta(" ", "W");
  EXPECT_EQ(k->FilasConsulta("SELECT QUIEN, FECHA, SID, MODULO FROM LOPD2 ORDER BY QUIEN", '|'),
            (std::vector<std::string>{"1001|20231015|1001|W|", "DR'X|20231015|1001|W|", "P1|20231015|1001|W|"}));
  std::string cuando = k->ValorConsulta("SELECT CUANDO FROM LOPD2");
  EXPECT_NEAR(LeeFechaHoraSQL(cuando, k->Ajustes().formato), Ahora(), 1.0 / 24);
}

INSTANTIATE_TEST_SUITE_P(Bases, NucleoBD, ::testing::Values("sqlite", "pg"),
                         [](const auto& info) { return info.param; });
