// The kernel without a database: settings, dialect switches, ages, the named
// data of an analysis, result searches and the small conversions.
#include "kernel/Nucleus.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kernel/Fechas.h"
#include "platform/Error.h"
#include "platform/Files.h"

using namespace vv;

namespace {

// A program directory of its own, removed at the end.
struct Directorio {
  std::string ruta;
  Directorio() {
    static int n = 0;
    // The process id keeps parallel runs apart, and the static counter keeps directories within
    // one run apart. The slash at the end matters because file names are appended to ruta
    // directly.
    ruta = (std::filesystem::temp_directory_path() / ("vvn" + std::to_string(getpid()) + "_" + std::to_string(n++)))
               .string() + "/";
    std::filesystem::create_directories(ruta);
  }
  ~Directorio() {
    // The error_code form reports a failed removal without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(ruta, ec);
  }
};

// A kernel whose database cannot be reached: the settings alone.
std::unique_ptr<Tnucleus> SinBase(const Directorio& d, const std::string& ini, const char* nombre = "nucleus.ini") {
  // The base line goes last, so ini has to end with a line break or its last setting would run
  // into it. With an empty ini no file is written and the kernel starts on its built-in values.
  if (!ini.empty()) WriteWholeFile(d.ruta + nombre, ini + "base=DRIVER={NoExiste};Database=x\r\n");
  return std::make_unique<Tnucleus>(d.ruta);
}

}  // namespace

TEST(NucleoAjustes, SinFicheroTomaLosValoresDeFabrica) {
  Directorio d;
  auto k = SinBase(d, "");
  EXPECT_FALSE(k->Ajustes().leido);
  EXPECT_EQ(k->Ajustes().base, "Provider=MSDASQL.1;Persist Security Info=False;User ID=AUTO;Data Source=Tarvo");
  EXPECT_EQ(k->T3000(), "'01/01/3000 00:00:00'");
  EXPECT_EQ(k->FechaSQL(CodificaFechaHora(2024, 3, 15, 8, 5, 9)), "03/15/2024 08:05:09");
  EXPECT_EQ(k->Ajustes().global, "GLOBAL");
  EXPECT_EQ(k->Ajustes().C_cliente, "0");
  // The number follows the text "0". The next test, where a file is read that does not name this
  // setting, expects -1 instead.
  EXPECT_EQ(k->Ajustes().C_clienteN, 0);
  EXPECT_EQ(k->Ajustes().C_firmante, -1);
  EXPECT_EQ(k->MarcaModificacion(), "");
  EXPECT_FALSE(k->Conectado());
}

TEST(NucleoAjustes, ElFicheroNoSeMezclaConLosValoresDeFabrica) {
  Directorio d;
  // The file name is in capitals here and is still found. Blanks around a value are cut, and the
  // line without an equals sign does not disturb the settings before it.
  auto k = SinBase(d,
                   "version=2\r\nTIPO=informix\r\ntipo=ORACLE\r\nQUITARPREFIJOS= A,B \r\nUSADECIMAL= S \r\n"
                   "SEXO3= Embarazada \r\nC_firmante=4\r\nDEMO2=Centro\r\nEXTRA4=Mutua\r\nsin igual\r\n",
                   "NUCLEUS.INI");
  const auto& a = k->Ajustes();
  EXPECT_TRUE(a.leido);
  EXPECT_EQ(k->T3000(), "");  // no T3000 line: BAJA compares with an empty literal
  EXPECT_EQ(a.formato, "");
  EXPECT_EQ(a.global, "");
  EXPECT_EQ(k->MarcaModificacion(), ",MOD='1'");
  EXPECT_TRUE(k->EsInformix());  // the first line of a name wins, names in any case
  EXPECT_EQ(a.QUITARPREFIJOS, "A,B");
  EXPECT_TRUE(a.USADECIMAL);
  EXPECT_EQ(a.SEXO[3], "Embarazada");
  EXPECT_EQ(a.C_firmante, 4);
  EXPECT_EQ(a.C_urgente, -1);
  EXPECT_EQ(a.C_clienteN, -1);
  EXPECT_EQ(a.DEMO[2], "Centro");
  EXPECT_EQ(a.EXTRA[4], "Mutua");
  EXPECT_EQ(k->LABORATORIO, "");
}

TEST(NucleoAjustes, SinConexionLosAccesosDanUnErrorClaro) {
  Directorio d;
  auto k = SinBase(d, "T3000='3000-01-01 00:00:00'\r\n");
  EXPECT_FALSE(k->Conectado());
  try {
    k->LeeAnalisis("1", "20240101");
    FAIL();
  } catch (const Error& e) {
    // The accented letter is the single byte F3, so the message is not UTF-8 and an edit must keep
    // that encoding.
    EXPECT_STREQ(e.what(), "No hay conexi\xF3n con la base de datos");
  }
  EXPECT_TRUE(k->Resultados.empty());
  // LeeAnalisis stores the key before it fails, so after an error Analisis can hold a Sid with no
  // results behind it.
  EXPECT_EQ(k->Analisis.Sid, "1");
  EXPECT_THROW(k->PrimeraFila("select 1"), Error);
  // PrimeraFila throws without a connection, while ConsultaLista answers with an empty list.
  EXPECT_TRUE(k->ConsultaLista("select 1 from x where 1=1", true, false).empty());
  k->AnotaConsulta("", "W");  // ignored
}

// Kernels nest like a stack: a new one becomes the current one, and destroying it brings back the
// one before. With none left DameNucleo throws, so the last check holds only if no other kernel is
// alive in the process.
TEST(NucleoAjustes, ElNucleoMasRecienteEsElDelProceso) {
  Directorio d;
  auto k = SinBase(d, "");
  EXPECT_EQ(&DameNucleo(), k.get());
  {
    Tnucleus otro(d.ruta);
    EXPECT_EQ(&DameNucleo(), &otro);
  }
  EXPECT_EQ(&DameNucleo(), k.get());
  k.reset();
  EXPECT_THROW(DameNucleo(), Error);
}

// SQLTOP is not handed to printf as it stands. The first %d or %i becomes the row count and loses
// any width, %% becomes one percent sign, and the rest stays literal: "TOP %5d %d" with 25 gives
// "TOP 25 %d".
TEST(NucleoAjustes, ClausulaDeLimiteDeFilas) {
  struct Caso { const char* sqltop; const char* esperado; } casos[] = {
      {"TOP %d", "TOP 25"}, {"FIRST %d", "FIRST 25"}, {"", ""}, {"TOP %5d %d", "TOP 25 %d"},
      {"%s; drop table x", "%s; drop table x"}, {"100%% %i", "100% 25"}, {"TOP 10", "TOP 10"}, {"%", "%"}};
  for (const auto& c : casos) {
    Directorio d;
    auto k = SinBase(d, std::string("SQLTOP=") + c.sqltop + "\r\n");
    EXPECT_EQ(k->SqlTop(25), c.esperado) << c.sqltop;
  }
}

// The age is given in the largest unit that is complete: years (a), then months (m), then days
// (d). From 15 January to 14 February is 30d, and one day later it is 1m. A birth date that is
// empty, unreadable or after the analysis gives an empty text.
TEST(NucleoTexto, Edades) {
  struct Caso { const char* fnac; const char* fecha; const char* edad; } casos[] = {
      {"20230915", "20240310", "5m"},  {"20240115", "20240214", "30d"}, {"20240115", "20240215", "1m"},
      {"19800512", "20231015", "43a"}, {"20240310", "20240310", "0d"},  {"20231215", "20240114", "30d"},
      {"20240311", "20240310", ""},    {"", "20240310", ""},            {"abc", "20240310", ""},
      {"0", "20240310", ""},           {"19800512", "19800612", "1m"}};
  for (const auto& c : casos) EXPECT_EQ(EdadEnAnalisis(c.fnac, c.fecha), c.edad) << c.fnac << " " << c.fecha;
  double real = 0;
  EdadEnAnalisis("19800512", "20231015", &real);
  // The decimals are not a fraction of a year but months and days in two digits each. From 12 May
  // 1980 to 15 October 2023 there are 43 years, 5 months and 3 days, hence 43.0503.
  EXPECT_NEAR(real, 43.0503, 1e-9);
}

TEST(NucleoTexto, FechasLeidasDeLaBase) {
  struct Caso { const char* texto; const char* formato; double esperado; } casos[] = {
      {"2024-03-15 08:05:09", "", CodificaFechaHora(2024, 3, 15, 8, 5, 9)},
      {"2024-03-15 08:05:09.500", "", CodificaFechaHora(2024, 3, 15, 8, 5, 9) + 0.5 / 86400},
      {"2024-03-15", "", CodificaFechaHora(2024, 3, 15)},
      {"3000-01-01 00:00:00", "", FechaInfinita},
      {"03/15/2024 08:05:09", "mm/dd/yyyy hh:nn:ss", CodificaFechaHora(2024, 3, 15, 8, 5, 9)},
      {"15/03/2024", "dd/mm/yyyy", CodificaFechaHora(2024, 3, 15)},
      {"45366.25", "", 45366.25},
      {"", "", 0}, {"ayer", "dd/mm/yyyy", 0}, {"2024-02-30 00:00:00", "", 0}, {"2024-03-15 25:00:00", "", 0}};
  // The tolerance is in days, about 9 milliseconds, so the half second in the second case is
  // really checked.
  for (const auto& c : casos) EXPECT_NEAR(LeeFechaHoraSQL(c.texto, c.formato), c.esperado, 1e-7) << c.texto;
}

TEST(NucleoTexto, TextoHexYBlancos) {
  EXPECT_EQ(TextoHex("AB"), "4142");
  // The outer blanks are cut before the conversion, and bytes above 7F must be treated as unsigned
  // to give two digits each.
  EXPECT_EQ(TextoHex(" \xFF\x80 "), "FF80");
  std::string ochenta;
  for (int i = 0; i < 40; ++i) ochenta += "41";
  EXPECT_EQ(TextoHex(std::string(41, 'A')), ochenta + "\r\n41");  // lines of 80 digits
  EXPECT_FALSE(MayorQueBlanco(""));
  EXPECT_FALSE(MayorQueBlanco(" "));
  // The test behaves like a comparison with a one-blank string, byte by byte and unsigned. A first
  // byte of 01 sorts below the blank, whereas two blanks are greater because they are longer.
  EXPECT_FALSE(MayorQueBlanco("\x01x"));
  EXPECT_TRUE(MayorQueBlanco("  "));
  EXPECT_TRUE(MayorQueBlanco("x"));
  EXPECT_TRUE(MayorQueBlanco("\xE9"));
}

TEST(NucleoTexto, DiasLaborables) {
  // The literal is split after \xE1 because a hex escape takes in every hex digit that follows,
  // and b, a and d are all hex digits. The list mixes weekday names and day/month entries, one per
  // line.
  const std::string finDeSemana = "S\xE1" "bado\r\ndomingo\r\n25/Dic\r\n";
  struct Caso { int fecha; long n; const char* festivos; int esperado; } casos[] = {
      {20240315, 1, "", 20240316},                 // Friday + 1
      {20240315, 1, finDeSemana.c_str(), 20240318},  // over the weekend
      {20240318, -1, finDeSemana.c_str(), 20240315},
      {20241224, 1, finDeSemana.c_str(), 20241226},  // Christmas does not count
      {20240315, 0, finDeSemana.c_str(), 20240315},
      {20240300, 1, "", 0},
      {20240315, 1, "Lunes\nMartes\nMi\xE9rcoles\nJueves\nViernes\nS\xE1" "bado\nDomingo", 0}};
  // An invalid date gives 0. So does a list naming all seven weekdays, where no working day could
  // ever be reached.
  for (const auto& c : casos) EXPECT_EQ(SumaDiasLaborables(c.fecha, c.n, c.festivos), c.esperado) << c.fecha;
}

namespace {

// Both states get the same value. Without a fourth argument the validation date is FechaInfinita.
tResultado Resultado(const char* prueba, const char* muestra, char estado, double fhval = FechaInfinita) {
  tResultado r;
  r.Prueba = prueba;
  r.Muestra = muestra;
  r.Estado = r.EstadoLeido = estado;
  r.FhVal = fhval;
  return r;
}

}  // namespace

// Positions count from 1 and -1 means not found. A key is the test name, with @ and the sample
// added when there is one. UREA@S finds number 5 and not 3, because BuscaResultado passes over
// state f.
TEST(NucleoTexto, BusquedasDeResultados) {
  Directorio d;
  auto k = SinBase(d, "");
  k->Resultados = {Resultado("GLU", "", 'V'), Resultado("GLUC", "", 'P'), Resultado("UREA", "S", 'f'),
                   Resultado("GLU", "S", 'H'), Resultado("UREA", "S", 'v')};
  EXPECT_EQ(k->BuscaResultado("GLU"), 1);
  EXPECT_EQ(k->BuscaResultado("GLU@"), 1);
  EXPECT_EQ(k->BuscaResultado("GLU@S"), 4);
  EXPECT_EQ(k->BuscaResultado("UREA@S"), 5);
  EXPECT_EQ(k->BuscaResultado("urea@S"), -1);
  EXPECT_EQ(k->BuscaPrueba("GLU@X"), 4);
  EXPECT_EQ(k->PendienteEnLista(",GLU@,UREA@"), 3);  // f counts here; GLUC is not GLU
  // Both GLU results are in states V and H, which do not count as pending.
  EXPECT_EQ(k->PendienteEnLista(",GLU@"), -1);
  EXPECT_EQ(k->IndiceActual, 5);  // the walk leaves the last result selected
  // Position 5 is element 4 of the vector. The pointer goes into Resultados itself, so it does not
  // survive a change that reallocates the vector.
  EXPECT_EQ(k->ResultadoActual(), &k->Resultados[4]);
  EXPECT_FALSE(k->SeleccionaResultado(0));
  EXPECT_EQ(k->ResultadoActual(), nullptr);
  EXPECT_FALSE(k->SeleccionaResultado(6));
  EXPECT_TRUE(k->SeleccionaResultado(2));
  EXPECT_EQ(ClaveResultado(k->Resultados[0]), "GLU");
  EXPECT_EQ(ClaveResultado(k->Resultados[3]), "GLU@S");
}

// Results with equal Orden must keep their relative order. Orders 5, 2, 5, 1 give numbers 4, 2, 1,
// 3, with 1 still ahead of 3.
TEST(NucleoTexto, OrdenDeLosResultados) {
  std::vector<tResultado> r;
  int ordenes[] = {5, 2, 5, 1};
  for (int i = 0; i < 4; ++i) {
    r.push_back(Resultado("T", "", 'V'));
    r.back().Orden = ordenes[i];
    r.back().Numero = i + 1;
  }
  OrdenaResultados(r);
  int numeros[] = {4, 2, 1, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i].Numero, numeros[i]) << i;
}

TEST(NucleoTexto, FechaDelInforme) {
  Directorio d;
  auto k = SinBase(d, "");
  double t1 = CodificaFechaHora(2024, 3, 1, 10), t2 = CodificaFechaHora(2024, 3, 2, 9);
  k->Resultados = {Resultado("A", "", 'V', t2), Resultado("B", "", 'H', t1), Resultado("C", "", 'I')};
  EXPECT_DOUBLE_EQ(k->FechaInforme(), t2);
  k->Resultados.push_back(Resultado("D", "", 'R', t1));
  EXPECT_EQ(k->FechaInforme(), 0);
  k->Resultados = {Resultado("A", "", 'H', 0), Resultado("B", "", 'I')};  // no validation time: now
  EXPECT_NEAR(k->FechaInforme(), Ahora(), 1.0 / 24);
  k->Resultados.clear();
  EXPECT_NEAR(k->FechaInforme(), Ahora(), 1.0 / 24);
}

TEST(NucleoTexto, DatosConNombre) {
  Directorio d;
  auto k = SinBase(d, "");
  TPaciente& p = k->Paciente;
  p.Pid = "P1"; p.Ape1 = "GARC\xCD" "A"; p.Ape2 = "O'BRIEN"; p.Nombre = "ANA"; p.Fnac = "19800512";
  p.Sexo = "m"; p.Xpid = "X1"; p.Compac = "uno\r\n*dos\r\ntres  \r\n\r\n"; p.Edad = "43a";
  p.ExtraCod[2] = "EC2"; p.Extra[4] = "E4";
  Tadatos& a = k->Analisis;
  // Only entries with a plus sign are listed, and the empty entry made by the double backslash
  // ends the list. HEMO and NO are therefore left out and "pruebas" gives "GLU,UREA".
  a.Sid = "1001"; a.Fecha = "20231015"; a.Pruebas = "+GLU\\+UREA\\HEMO\\\\+NO"; a.Comana = "*x\ny";
  // Each slot holds its own index, so the expected values show the layout: democod3 reads slot 3,
  // demo3 slot 13, poliza9 slot 29 and sid2 slot 33. Slot 34 is then overwritten with a date for
  // the extraction names.
  for (int i = 0; i < 35; ++i) a.Datos[i] = "D" + std::to_string(i);
  a.Datos[34] = "20231016";
  k->Resultados = {Resultado("A", "", 'V', CodificaFechaHora(2023, 10, 16, 9))};
  // An unknown name gives one zero byte, which differs from a known field that is empty. The count
  // constructor is needed, since a "\0" literal would make an empty string. Names are
  // case-sensitive, so PID is unknown.
  const std::string desconocido(1, '\0');
  struct Caso { const char* nombre; std::string esperado; } casos[] = {
      {"pid", "P1"}, {"todo", "GARC\xCD" "A O'BRIEN, ANA"}, {"fnac", "12/May/1980"}, {"ffnac", "19800512"},
      {"edad", "43a"}, {"nedad", "43"}, {"sexo", "Mujer"}, {"ssexo", "m"}, {"sexoi", "F"}, {"xpid", "X1"},
      {"comentario", "uno\r\ntres"}, {"sid", "1001"}, {"fecha", "15/10/2023"}, {"ffecha", "20231015"},
      {"dfecha", "15/10/2023"}, {"fechai", "15102023"}, {"sfnac", "120580"}, {"dfnac", "12/05/1980"},
      {"pruebas", "GLU,UREA"}, {"registros", "0"}, {"cuantas", "1"}, {"comana", "y"},
      {"fechainforme", std::to_string(static_cast<int>(CodificaFechaHora(2023, 10, 16)))},
      {"democod3", "D3"}, {"demo3", "D13"}, {"poliza9", "D29"}, {"extracod2", "EC2"}, {"extra4", "E4"},
      {"sid2", "D33"}, {"fextracion", "16/Oct/2023"}, {"ffextracion", "20231016"},
      {"extra7", desconocido}, {"demo10", desconocido}, {"xyz", desconocido}, {"PID", desconocido}};
  for (const auto& c : casos) EXPECT_EQ(k->DatoAnalisis(c.nombre), c.esperado) << c.nombre;
  p.Edad = "5m";
  // nedad gives a number only for ages in years; five months count as 0.
  EXPECT_EQ(k->DatoAnalisis("nedad"), "0");
  EXPECT_EQ(k->DatoAnalisis("ahora").size(), 14u);
}

TEST(NucleoAjustes, CredencialesEnLaCadenaDeConexion) {
  const std::string ado = "Provider=MSDASQL.1;Persist Security Info=False;User ID=AUTO;Data Source=Tarvo";
  // The ADO string is rewritten in ODBC form: Data Source becomes DSN, and the provider settings
  // and the old user are dropped. A password with special characters goes in braces with any
  // closing brace doubled, or its semicolon would end the value.
  EXPECT_EQ(db::WithCredentials(ado, "lab", "s;e}c"), "DSN=Tarvo;UID=lab;PWD={s;e}}c};");
  EXPECT_EQ(db::WithCredentials("DRIVER=x;Uid=a;Pwd=b;Database=d", "u", "p"), "DRIVER=x;Database=d;UID=u;PWD=p;");
  EXPECT_EQ(db::CredentialOf(ado, "UID"), "AUTO");
  // A missing credential is nullopt, so it can be told from an empty one.
  EXPECT_EQ(db::CredentialOf(ado, "PWD"), std::nullopt);
  EXPECT_EQ(db::CredentialOf("DRIVER=x;Uid=a;Pwd={b;c}", "PWD"), "b;c");
  EXPECT_EQ(db::MaskPassword(db::WithCredentials(ado, "lab", "secreto")), "DSN=Tarvo;UID=lab;PWD=****");
}
