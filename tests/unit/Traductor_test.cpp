#include "kernel/Traductor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "kernel/TraductorValor.h"
#include "platform/Files.h"
#include "platform/Log.h"

using namespace vv;

namespace {

// A host with a few named values; names in `soloLectura` refuse writes.
struct Anfitrion {
  std::map<std::string, std::string> valores{
      {"nombre", "Juan"}, {"sexo", "H"}, {"total", "7.6"}, {"menor", "<0.5"},
      {"dec", "3"}, {"ancho", "4"}, {"fnac", "19800101"}};
  std::set<std::string> soloLectura{"fnac"};
  std::map<std::string, int> lecturas;
  std::string* operator()(const std::string& n, bool escribir) {
    ++lecturas[n];
    auto it = valores.find(n);
    if (it == valores.end() || (escribir && soloLectura.count(n))) return nullptr;
    return &it->second;
  }
};

struct Resultado {
  bool ok;
  std::string mensaje;
  int posicion;
};

Resultado Corre(xTraductor& t, Anfitrion& a, const std::string& guion) {
  t.Resolver = [&a](const std::string& n, bool w) { return a(n, w); };
  bool ok = t.Ejecuta(guion);
  return {ok, t.Mensaje, t.PosicionError};
}

std::string Valor(const xTraductor& t, const char* nombre) {
  const xVarTexto* v = t.Variable(nombre);
  return v ? v->valor : "<no existe>";
}

}  // namespace

// Scripts that run, with the value of x (a local) afterwards.
TEST(Traductor, ValueCases) {
  struct Case {
    const char* guion;
    const char* x;
  } cases[] = {
      // A leading blank makes "x = 1 + 2" a text join, so the numbers are written tight.
      {"x = new var; x =1 + 2;", "3.00"},
      {"x = new var; x = 10 / 4:1;", "2.5"},
      {"x = new var; x = (5);", "5.00"},
      {"x = new var; x = '5';", "5"},
      {"x = new var; x =5;", "5.00"},
      {"x = new var; x = -2 + 5;", "3.00"},
      {"x = new var; x =+5;", "5.00"},
      // Precedence: a run of * / ^ after + or - goes first, otherwise left to right.
      {"x = new var; x =2+3*4;", "14.00"},
      {"x = new var; x =2*3+4;", "10.00"},
      {"x = new var; x =2*3^2;", "36.00"},
      {"x = new var; x =2^3*2;", "16.00"},
      {"x = new var; x =2-3*4+1;", "-9.00"},
      {"x = new var; x =-2^2;", "4.00"},
      // A bracketed part is written with its own decimals before it is used.
      {"x = new var; x =(1/3)*3;", "0.99"},
      {"x = new var; x =(1/3:4)*3:4;", "0.9999"},
      {"x = new var; x =1/3:0;", "0"},
      {"x = new var; x =(2+3):3;", "5.000"},
      {"x = new var; x =total*1:0;", "8"},
      {"x = new var; x =total*1:dec;", "7.600"},
      {"x = new var; x =menor*2;", "1.00"},
      {"x = new var; x =10/8:1;", "1.3"},
      {"x = new var; x =-1/8;", "-0.13"},
      {"x = new var; x =-0.001;", "0.00"},
      {"x = new var; x =(-8)^(1/3);", "0.00"},
      {"x = new var; x =123456789012;", "123456789000.00"},
      {"x = new var; x =99999999999999999999*99999999999999999999:0;", "10000000000000000000000000000000000000000"},
      // Text joins, widths and characters.
      {"x = new var; x = 'A' + #66 + 'C':2;", "ABC "},
      {"n = new var; n = '7'; x = new var; x = n:05;", "00007"},
      {"x = new var; x = 'abcdef':3;", "abc"},
      {"x = new var; x = 'ab':ancho + '|';", "ab  |"},
      {"x = new var; x = \"it's\";", "it's"},
      {"x = new var; x = 'a;b';", "a;b"},
      {"x = new var; x = total:0;", ""},
      {"a = new var; a = '1'; b = new var; b = '2'; x = new var; x = a + b;", "12"},
      {"y = new var; y = 'abc'; x = new var; x = y[2];", "b"},
      {"y = new var; y = 'abc'; x = new var; x = y[ 9 ];", "abc"},
      {"y = new var; y = 'abc'; x = new var; x = y[0];", "abc"},
      {"v = new var; v = '12.75'; x = new var; x = v.entero + '/' + v.decimal;", "12/75"},
      {"v = new var; v = '12'; x = new var; x = v.decimal + v.otro;", "12"},
      {"x = new var; x = nombre; x += ' ' + sexo;", "Juan H"},
      {"X = NEW VAR; x = NOMBRE;", "Juan"},
      // Conditions.
      {"x = new var; if (sexo = 'H,M') x = 's'; else x = 'n';", "s"},
      {"x = new var; if (sexo != 'H,M') x = 's'; else x = 'n';", "n"},
      {"x = new var; if ('h' = 'H,M') x = 's'; else x = 'n';", "s"},
      {"x = new var; if ('M,F' = 'f') x = 's'; else x = 'n';", "s"},
      {"x = new var; if ('X' != 'H,M') x = 's'; else x = 'n';", "s"},
      {"x = new var; if ('9' > '10') x = 's'; else x = 'n';", "n"},
      {"x = new var; if ('9a' > '10') x = 's'; else x = 'n';", "s"},
      {"x = new var; if ('3' = '3.00') x = 's'; else x = 'n';", "s"},
      {"x = new var; if (total >=7.6) x = 's'; else x = 'n';", "s"},
      {"x = new var; if ('a' !< 'b') x = 's'; else x = 'n';", "s"},
      {"x = new var; if ('' !< 'b') x = 's'; else x = 'n';", "n"},
      {"x = new var; if ('' < 'b') x = 's'; else x = 'n';", "s"},
      {"x = new var; if ('1' == '1') x = 's'; else x = 'n';", "n"},
      {"x = new var; if ('1' =< '1') x = 's'; else x = 'n';", "n"},
      {"x = new var; if (sexo) x = 's'; else x = 'n';", "n"},
      {"x = new var; if ('a<b' = 'A<B') x = 's'; else x = 'n';", "s"},
      {"x = new var; if (#nombre = 'juan') x = 's'; else x = 'n';", "s"},
      {"x = new var; if ((sexo = 'H') ^ (sexo = 'M') & (x = 'z')) x = 's';", "s"},
      {"x = new var; if ((sexo = 'M') & (sexo = 'H')) x = 's'; else x = 'n';", "n"},
      {"x = new var; if (((sexo = 'M')) ^ ((sexo = 'H'))) x = 's';", "s"},
      {"x = new var; if (sexo = 'M') x = 'm'; elseif (sexo = 'H') x = 'h'; else x = 'o';", "h"},
      {"x = new var; if (sexo = 'H') x = 'h'; elseif (nada = 'H') x = 'o';", "h"},
      {"x = new var; if (sexo = 'M') x = 'm'; else if (sexo = 'H') { x = 'h'; x += 'h'; } else x = 'o';", "hh"},
      {"x = new var; if (sexo = 'M') { x = nada; } else { x = 'ok'; }", "ok"},
      // Loops, comments, blocks.
      {"x = new var; i = new var; i =0; while (i <5) { i =1+i:0; x += i; }", "12345"},
      // "i+1" has no character that makes it numeric: it joins two texts.
      {"x = new var; i = new var; i ='1'; x = i+'1';", "11"},
      {"x = new var; while ('1' = '2') x = nada;", ""},
      {"x = new var; // x = 'no';\n x = 'a'; /* x = 'b'; */ x += 'c';", "ac"},
      {"x = new var; { { x = 'in'; } } ; ; case x += '!';", "in!"},
      {"x = new var; x = 'sin punto y coma'", "sin punto y coma"},
  };
  for (const auto& c : cases) {
    xTraductor t;
    Anfitrion a;
    auto r = Corre(t, a, c.guion);
    EXPECT_TRUE(r.ok) << c.guion << " -> " << r.mensaje << " @" << r.posicion;
    EXPECT_EQ(Valor(t, "x"), c.x) << c.guion;
  }
}

// Scripts that fail, with the message and the 1-based position of the fault.
TEST(Traductor, ErrorCases) {
  struct Case {
    const char* guion;
    const char* mensaje;
    int posicion;
  } cases[] = {
      {"x = new var; x = 1 + 2;", "Esperamos variable texto 1", 18},
      {"x = new var;\nif x = '1';", "Esperamos ( para comparaci\xF3n", 17},
      {"while x;", "Esperamos ( para comparaci\xF3n", 7},
      {"x = 1; / 2;", "No podemos asignar x", 1},
      {"/ x;", "Car\xE1" "cter / incorrecto", 1},
      {"5 = x;", "Esperamos asignaci\xF3n 5", 1},
      {"_x = new var;", "Esperamos asignaci\xF3n _x", 1},
      {"x = new var; x 5;", "Esperamos asignador 5", 16},
      {"x = new var; x = new var;", "Ya existe variable x", 14},
      {"x = new thing;", "No podemos asignar x", 1},
      {"fnac = '1';", "No podemos asignar fnac", 1},
      {"message 'a';", "Esperamos ( para funci\xF3n", 9},
      {"html.sort;", "No existe funci\xF3n sort", 1},
      {"lista.add('a');", "Variable lista no encontrada", 1},
      {"v = new var; v.add('a');", "Variable v no encontrada", 14},
      {"x = new var; x = #abc;", "Esperamos caracter #abc", 18},
      {"x = new var; x = #300;", "Esperamos caracter #300", 18},
      {"x = new var; x = nada;", "Variable inexistente nada", 18},
      {"x = new var; x = 'a' 'b';", "Esperabamo + no '", 22},
      {"x = new var; x = 'a' + ;", "Esperamos variable texto ", 24},
      {"x = new var; i = new var; i ='1'; x = i+1;", "Esperamos variable texto 1", 41},
      {"x = new var; x = ;", "Esperamos variable texto ", 18},
      {"x = new var; x =3a;", "Error no es un n\xFAmero 3a", 17},
      {"x = new var; x =1e999;", "Error no es un n\xFAmero 1e999", 17},
      {"x = new var; x =nada*2;", "Error variable inexistente nada", 17},
      {"x = new var; x =nombre*2;", "Error no es un n\xFAmero nombre", 17},
      {"x = new var; x =2 * 'a';", "Espera variable o n\xFAmero no '", 21},
      {"x = new var; x =2 3;", "Esperabamos +,-,/,*,^ no 3", 19},
      {"x = new var; x =2*;", "Espera variable o n\xFAmero no ", 19},
      {"x = new var; x =1/0;", "Divisi\xF3n por cero", 18},
      {"x = new var; x =1e300*1e300;", "N\xFAmero fuera de rango", 22},
      {"x = new var; x =2:nada;", "Error variable inexistente nada", 17},
      {"if ((sexo = 'H') | (sexo = 'M')) ;", "Espera & o ^ no |", 18},
      {"if ((sexo = 'H') & sexo = 'M') ;", "Espera ( no sexo", 20},
      {"if (sexo = 'H,M) ;", "Esperamos ) para comparaci\xF3n", 4},
      {"x = new var; if (x = 1) ;", "Esperamos variable texto 1", 22},
      {"x = new var; if (x <> '1') ;", "Esperamos variable texto >", 21},
      {"x = new var; while (x < 5) ;", "Esperamos variable texto 5", 25},
      {"x = new var; x = 'abc;", "Esperamos ' para cerrar el texto", 18},
      {"{ x = new var;", "Esperamos } para cerrar el bloque", 1},
      {"x = new var; x = x[2;", "Esperamos ] para el car\xE1" "cter", 19},
      {"x = new var; x =(1+2;", "Esperamos ) en la expresi\xF3n", 17},
      {"sql('select 1');", "No podemos ejecutar funci\xF3n sql", 1},
      {"x = new var; while ('1' = '1') x = 'a';", "Bucle while sin fin: m\xE1s de 100000 vueltas", 14},
      {"x = new var; x = 'a':99999999999;", "Texto demasiado largo", 21},
  };
  for (const auto& c : cases) {
    xTraductor t;
    t.AlFuncion = [](const std::string&, const std::string&) { return false; };
    Anfitrion a;
    auto r = Corre(t, a, c.guion);
    EXPECT_FALSE(r.ok) << c.guion;
    EXPECT_EQ(r.mensaje, c.mensaje) << c.guion;
    EXPECT_EQ(r.posicion, c.posicion) << c.guion;
  }
}

TEST(Traductor, StatementsBeforeTheErrorTakeEffect) {
  xTraductor t;
  Anfitrion a;
  auto r = Corre(t, a, "nombre = 'Ana'; sexo = nada; nombre = 'Eva';");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(a.valores["nombre"], "Ana");
  // A later run starts clean but keeps the variables already declared.
  r = Corre(t, a, "x = new var; x = 'uno';");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(t.Mensaje, "");
  EXPECT_EQ(t.PosicionError, 0);
}

TEST(Traductor, OptionalLeftSideLogsHayhayAndTakesTheElseBranch) {
  auto dir = std::filesystem::temp_directory_path() / ("vv_hayhay_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  DameLog().SetFichero((dir / "guion").string());
  xTraductor t;
  Anfitrion a;
  auto r = Corre(t, a, "a = new var; if (#nada = '1') a = '1'; else a = '2';");
  EXPECT_TRUE(r.ok) << r.mensaje;
  EXPECT_EQ(Valor(t, "a"), "2");
  DameLog().SetFichero("");
  std::string log;
  for (auto& f : std::filesystem::directory_iterator(dir)) log += ReadWholeFile(f.path().string()).value_or("");
  EXPECT_NE(log.find("Hayhay: Variable inexistente nada"), std::string::npos) << log;
  std::filesystem::remove_all(dir);
}

TEST(Traductor, ChainsStopAsSoonAsTheResultIsKnown) {
  xTraductor t;
  Anfitrion a;
  a.valores["a"] = "0";
  a.valores["b"] = "2";
  a.valores["c"] = "3";
  auto r = Corre(t, a, "if ((a = '1') & (b = '2') & (c = '3')) nombre = 'si'; else nombre = 'no';");
  ASSERT_TRUE(r.ok) << r.mensaje;
  EXPECT_EQ(a.valores["nombre"], "no");
  EXPECT_EQ(a.lecturas["c"], 0);
  a.valores["a"] = "1";
  a.valores["c"] = "9";
  r = Corre(t, a, "if ((a = '1') ^ (b = '2') & (c = '3')) nombre = 'si'; else nombre = 'no';");
  ASSERT_TRUE(r.ok) << r.mensaje;
  EXPECT_EQ(a.valores["nombre"], "si");
  EXPECT_EQ(a.lecturas["c"], 0);
}

TEST(Traductor, UntakenBranchesAreNotEvaluated) {
  xTraductor t;
  Anfitrion a;
  auto r = Corre(t, a, "if (sexo = 'H') nombre = 'x'; elseif (nada = '1') nombre = nada; else { nombre = nada; }");
  ASSERT_TRUE(r.ok) << r.mensaje;
  EXPECT_EQ(a.lecturas["nada"], 0);
}

TEST(Traductor, HtmlListAndTextLists) {
  xTraductor t;
  Anfitrion a;
  auto r = Corre(t, a, "html.clear; html.add('<b>' + NOMBRE + '</b>'); l = new text; l.add('a'); l.add('b'); l.clear; l.add('c');");
  ASSERT_TRUE(r.ok) << r.mensaje;
  EXPECT_EQ(t.ListaHtml, std::vector<std::string>{"<b>Juan</b>"});
  ASSERT_NE(t.Variable("L"), nullptr);
  EXPECT_TRUE(t.Variable("l")->esLista);
  EXPECT_EQ(t.Variable("l")->lineas, std::vector<std::string>{"c"});
}

TEST(Traductor, MessagesAndFunctionsGoToTheHost) {
  xTraductor t;
  Anfitrion a;
  std::vector<std::string> vistos;
  t.AlMensaje = [&](const std::string& m) { vistos.push_back("msg:" + m); };
  t.AlFuncion = [&](const std::string& f, const std::string& arg) {
    vistos.push_back(f + ":" + arg);
    return true;
  };
  auto r = Corre(t, a, "message('hola ' + nombre); LOG('x'); alert('nadie lo ve');");
  ASSERT_TRUE(r.ok) << r.mensaje;
  EXPECT_EQ(vistos, (std::vector<std::string>{"msg:hola Juan", "log:x"}));
}

TEST(Traductor, LoadAndSaveStayInsideTheirDirectory) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("vv_guion_" + std::to_string(::getpid()));
  fs::create_directories(base / "tmp" / "sub");
  WriteWholeFile((base / "secreto.txt").string(), "no\r\n");
  fs::create_symlink(base / "secreto.txt", base / "tmp" / "enlace.txt");
  xTraductor t;
  t.DirFicheros = (base / "tmp").string();
  Anfitrion a;
  auto r = Corre(t, a, "html.add('uno'); html.add('dos'); html.save('lista.txt'); html.save('sub\\otra.txt');"
                       "l = new text; l.load('LISTA.txt'); l.load('lista.txt');");
  ASSERT_TRUE(r.ok) << r.mensaje;
  EXPECT_EQ(ReadWholeFile((base / "tmp" / "lista.txt").string()), "uno\r\ndos\r\n");
  EXPECT_TRUE(fs::exists(base / "tmp" / "sub" / "otra.txt"));
  EXPECT_EQ(t.Variable("l")->lineas, (std::vector<std::string>{"uno", "dos"}));

  struct Case {
    const char* guion;
    const char* mensaje;
  } refusals[] = {
      {"html.save('../fuera.txt');", "No podemos acceder al fichero ../fuera.txt"},
      {"html.save('sub/../../fuera.txt');", "No podemos acceder al fichero sub/../../fuera.txt"},
      {"html.load('/etc/passwd');", "No podemos acceder al fichero /etc/passwd"},
      {"html.load('c:\\autoexec.bat');", "No podemos acceder al fichero c:\\autoexec.bat"},
      {"html.load('enlace.txt');", "No podemos acceder al fichero enlace.txt"},
      {"html.save('enlace.txt');", "No podemos acceder al fichero enlace.txt"},
      {"html.load('falta.txt');", "No podemos leer el fichero falta.txt"},
      {"html.load('ENLACE.TXT');", "No podemos acceder al fichero ENLACE.TXT"},
      {"html.save('nodir/x.txt');", "No podemos acceder al fichero nodir/x.txt"},
  };
  for (const auto& c : refusals) {
    r = Corre(t, a, c.guion);
    EXPECT_FALSE(r.ok) << c.guion;
    EXPECT_EQ(r.mensaje, c.mensaje) << c.guion;
    EXPECT_EQ(r.posicion, 1) << c.guion;
  }
  EXPECT_FALSE(fs::exists(base / "fuera.txt"));
  EXPECT_EQ(ReadWholeFile((base / "secreto.txt").string()), "no\r\n");
  xTraductor sinDir;
  r = Corre(sinDir, a, "html.save('x.txt');");
  EXPECT_EQ(r.mensaje, "No podemos acceder al fichero x.txt");
  fs::remove_all(base);
}

TEST(Traductor, BadInputEndsWithAnErrorNeverAHang) {
  struct Case {
    std::string guion;
    const char* mensaje;
    long long maxTrabajo = 100'000'000;
  } cases[] = {
      {"x = new var; x =" + std::string(100000, '(') + "1" + std::string(100000, ')') + ";",
       "Demasiados niveles de anidamiento"},
      {std::string(100000, '{'), "Esperamos } para cerrar el bloque"},
      {"if (" + std::string(50000, '(') + "a = '1'" + std::string(50000, ')') + ") ;",
       "Demasiados niveles de anidamiento"},
      {"x = new var; i = new var; i =0; while (i <1000) { i =1+i; while (1 =1) ; }",
       "Bucle while sin fin: m\xE1s de 100000 vueltas"},
      {"x = new var; x = 'ab'; while (1 =1) x += x;", "Texto demasiado largo"},
      {"x = new var; i = new var; i =0; while (i <100000) { i =1+i:0; " + std::string(2000, ';') + "}",
       "Guion demasiado costoso de ejecutar", 1'000'000},
  };
  for (const auto& c : cases) {
    xTraductor t;
    t.MaxTrabajo = c.maxTrabajo;
    Anfitrion a;
    auto r = Corre(t, a, c.guion);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.mensaje, c.mensaje) << c.guion.substr(0, 80);
    EXPECT_GT(r.posicion, 0);
  }
}

TEST(Traductor, MegabyteScriptRuns) {
  std::string guion = "x = new var; n = new var; n =0;\n";
  while (guion.size() < (2u << 20)) guion += "x += 'a'; n =1+n:0; if (n > '0') x += ''; // relleno\n";
  xTraductor t;
  Anfitrion a;
  auto r = Corre(t, a, guion);
  ASSERT_TRUE(r.ok) << r.mensaje << " @" << r.posicion;
  EXPECT_EQ(Valor(t, "x").size(), static_cast<size_t>(std::stoi(Valor(t, "n"))));
}

TEST(TraductorValor, FixedDecimals) {
  struct Case {
    double v;
    int d;
    const char* s;
  } cases[] = {
      {3, 2, "3.00"}, {2.5, 1, "2.5"}, {1.25, 1, "1.3"}, {2.675, 2, "2.68"}, {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"}, {0.004, 2, "0.00"}, {-0.004, 2, "0.00"}, {9.995, 2, "10.00"},
      {99.5, 0, "100"}, {0, 0, "0"}, {0, 3, "0.000"}, {1.0 / 3, 15, "0.333333333300000"},
      {123456789012.0, 0, "123456789000"}, {1e-12, 2, "0.00"}, {1e-12, 18, "0.000000000001000000"},
      {12.3456, 40, "12.345600000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(guion::FormatoFijo(c.v, c.d), c.s) << c.v << ":" << c.d;
}

TEST(TraductorValor, NamesSplitAtTheLastDot) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(guion::DivideNombre("a"), (P{"a", ""}));
  EXPECT_EQ(guion::DivideNombre("a.b"), (P{"a", "b"}));
  EXPECT_EQ(guion::DivideNombre("a.b.c"), (P{"a.b", "c"}));
  EXPECT_EQ(guion::DivideNombre("a..b"), (P{"a.", "b"}));
}
