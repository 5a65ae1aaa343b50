#include "kernel/Formato.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Error.h"
#include "platform/Files.h"

using namespace vv;

namespace {
const char* kAdultos = "H\\\\\\3.5\\7\\\\N\\Adultos";
}

TEST(Formato, Numeros) {
  EXPECT_EQ(NumeroDef("3.5", 0), 3.5);
  EXPECT_EQ(NumeroDef("3,5", -1), -1);
  EXPECT_EQ(NumeroDef("", 7), 7);
  EXPECT_EQ(LeeNumero("1/80"), 0.0125);
  EXPECT_EQ(LeeNumero(" 12.5 "), 12.5);
  for (const char* malo : {"1/0", "a/2", "POSITIVO", "", "1e999", "nan"}) EXPECT_THROW(LeeNumero(malo), Error) << malo;
}

TEST(Formato, FormateaFijo) {
  struct Caso { double v; int d; const char* r; } casos[] = {
      {2.5, 0, "3"},        {3.5, 0, "4"},         {-2.5, 0, "-3"},      {0.125, 2, "0.13"},
      {2.675, 2, "2.67"},   {1.005, 2, "1.00"},    {14, 2, "14.00"},     {9.995, 2, "9.99"},
      {9.9951, 2, "10.00"}, {-0.001, 2, "0.00"},   {0, 0, "0"},          {1e20, 1, "100000000000000000000.0"},
      {0.0125, 6, "0.012500"}, {35, 1, "35.0"}};
  for (auto& c : casos) EXPECT_EQ(FormateaFijo(c.v, c.d), c.r) << c.v << " " << c.d;
}

TEST(Formato, FormatoTextos) {
  EXPECT_EQ(FormatoTextos("(%s - %s)", {"1", "2"}), "(1 - 2)");
  EXPECT_EQ(FormatoTextos("%s%%", {"5"}), "5%");
  EXPECT_EQ(FormatoTextos("[%4s|%-3s|%.2s]", {"a", "b", "xyz"}), "[   a|b  |xy]");
  EXPECT_EQ(FormatoTextos("%d", {"1"}), std::nullopt);
  EXPECT_EQ(FormatoTextos("%s %s", {"1"}), std::nullopt);
  EXPECT_EQ(FormatoTextos("50%", {}), std::nullopt);
}

TEST(Formato, Campo) {
  EXPECT_EQ(Campo("A@B", 2, '@'), "B");
  EXPECT_EQ(Campo("A@", 2, '@'), "");
  EXPECT_EQ(Campo("A@@C", 3, '@'), "C");
  EXPECT_EQ(Campo("A", 0, '@'), "");
  EXPECT_EQ(CuentaPartes("", '@'), 0);
  EXPECT_EQ(CuentaPartes("a@b@", '@'), 3);
}

TEST(Formato, JuzgaValor) {
  struct Caso { const char* v; char r; } casos[] = {
      {"5", 'N'}, {"3", 'L'}, {"7.5", 'H'}, {"<3.5", 'L'}, {">7", 'H'}, {"<10", 'N'},
      {">1", 'N'}, {"3.5", 'N'}, {"7", 'N'}, {">3.5", 'N'}, {"<7", 'N'}, {"POSITIVO", 'X'}};
  for (auto& c : casos) EXPECT_EQ(JuzgaValor(c.v, kAdultos), c.r) << c.v;
  EXPECT_EQ(JuzgaValor("1/80", "X\\\\\\0\\0.02\\\\N"), 'N');
  EXPECT_EQ(JuzgaValor("1/10", "X\\\\\\0\\0.02\\\\N"), 'H');
  EXPECT_EQ(JuzgaValor("POSITIVO", "X\\\\\\\\\\negativo,dudoso\\N"), 'N');
  EXPECT_EQ(JuzgaValor("5", "X\\\\\\\\\\negativo\\N"), 'X');
}

TEST(Formato, EnRango) {
  const char* palabras = "X\\\\\\\\\\negativo,dudoso\\I";
  EXPECT_EQ(EnRango("POSITIVO", palabras), "N");
  EXPECT_EQ(EnRango("Negativo", palabras), "S");
  EXPECT_EQ(EnRango("5", kAdultos), "S");
  EXPECT_EQ(EnRango("7", kAdultos), "S");
  EXPECT_EQ(EnRango("8", kAdultos), "N");
  EXPECT_EQ(EnRango("<5", kAdultos), "N");
  EXPECT_EQ(EnRango("5", palabras), "N");
}

TEST(Formato, RangoAplicable) {
  struct Caso { char pob; const char* edad; const char* linea; bool r; } casos[] = {
      {'H', "40a", kAdultos, true},     {'M', "40a", kAdultos, false},
      {'X', "", kAdultos, true},        {'?', "", kAdultos, true},
      {'1', "", kAdultos, false},       {'H', "", "X\\\\\\1\\2\\\\N", true},
      {'M', "", "X\\\\\\1\\2\\\\N", true}, {'X', "", "X\\\\\\1\\2\\\\N", true},
      {'1', "", "X\\\\\\1\\2\\\\N", false}, {'1', "", "1\\\\\\1\\2\\\\N", true},
      {'2', "", "1\\\\\\1\\2\\\\N", false}, {'\xC1', "", "\xC1\\\\\\1\\2\\\\N", true},
      {'H', "40a", "H\\18a\\65a\\1\\2\\\\N", true}, {'H', "65a", "H\\18a\\65a\\1\\2\\\\N", false},
      {'H', "18a", "H\\18a\\65a\\1\\2\\\\N", true}, {'H', "", "H\\18a\\65a\\1\\2\\\\N", true},
      {'H', "10d", "H\\\\1m\\1\\2\\\\N", true},  {'H', "2m", "H\\\\1m\\1\\2\\\\N", false},
      {'H', "40a", "H\\18x\\65a\\1\\2\\\\N", false}, {'H', "zz", "H\\18a\\65a\\1\\2\\\\N", false}};
  for (auto& c : casos) EXPECT_EQ(RangoAplicable(c.pob, c.edad, c.linea), c.r) << c.pob << " " << c.edad << " " << c.linea;
}

TEST(Formato, FiltraMetodo) {
  const char* items = "#2#H\\\\\\1\\2\\\\N\r\nX\\\\\\3\\4\\\\N\r\n#3#M\\\\\\5\\6\\\\N";
  EXPECT_EQ(FiltraMetodo(items, 2), std::vector<std::string>{"H\\\\\\1\\2\\\\N"});
  EXPECT_EQ(FiltraMetodo(items, 0), std::vector<std::string>{"X\\\\\\3\\4\\\\N"});
  EXPECT_EQ(FiltraMetodo(items, 7), std::vector<std::string>{"X\\\\\\3\\4\\\\N"});
}

TEST(Formato, MarcaPatologica) {
  const char* normalYPato = "H\\\\\\3.5\\7\\\\N\\\r\nH\\\\\\7\\20\\\\P\\";
  const char* soloPato = "H\\\\\\7\\20\\\\P\\";
  const char* alerta = "H\\\\\\2\\20\\\\R\\";
  const char* palabras = "X\\\\\\\\\\NEGATIVO\\N\\\r\nX\\\\\\\\\\POSITIVO\\R\\";
  struct Caso { const char* items; const char* v; char r; } casos[] = {
      {normalYPato, "10", 'H'}, {normalYPato, "5", 'N'}, {normalYPato, "2", 'L'},
      {soloPato, "10", 'P'},    {soloPato, "3", 'N'},    {alerta, "25", '>'},
      {alerta, "1", '<'},       {alerta, "10", 'N'},     {alerta, "", '-'},
      {alerta, "-", '-'},       {kAdultos, "<3.5", 'L'}, {kAdultos, ">7", 'H'},
      {kAdultos, "<10", 'N'},   {"", "5", 'N'},          {palabras, "NEGATIVO", 'N'},
      {"H\\\\\\3.5\\7\\\\N\\\r\nH\\\\\\\\6\\\\N\\", "6.5", 'N'},  // H on one line, N on another: no P -> N
      {"H\\\\\\3.5\\7\\\\N\\\r\nH\\\\\\2\\20\\\\R\\", "25", '>'},
      {normalYPato, "1", 'L'},  // below normal, outside the pathological range: still low
      {"H\\\\\\2\\20\\\\R\\\r\nH\\\\\\\\\\\\R\\", "25", '>'}};
  for (auto& c : casos) EXPECT_EQ(MarcaPatologica('H', "40a", c.v, 0, c.items), c.r) << c.items << " / " << c.v;
}

TEST(Formato, TextoValRef) {
  std::string rango;
  EXPECT_EQ(TextoValRef('H', "40a", kAdultos, 0, nullptr, nullptr, nullptr, &rango), "(3.5 - 7) Adultos");
  EXPECT_EQ(rango, "3.5:7");
  ListaValores factor("FACTOR=10\r\nDECIMALES=1\r\nUDS=mg/dl ");
  EXPECT_EQ(TextoValRef('H', "40a", kAdultos, 0, nullptr, &factor, nullptr, &rango), "(35.0 - 70.0) mg/dl Adultos");
  EXPECT_EQ(rango, "35.0:70.0");
  EXPECT_EQ(TextoValRef('M', "40a", kAdultos, 0, nullptr, nullptr, nullptr, &rango), "");
  EXPECT_EQ(rango, "");
  const char* items = "H\\18a\\65a\\\\5\\\\N\\\r\nM\\\\\\2\\\\\\N\\Mujeres\r\nX\\\\\\1\\9\\\\P\\";
  EXPECT_EQ(TextoValRef('X', "", items, 0, nullptr, nullptr, nullptr, &rango),
            "(Inf. 5) Hombre 18 a\xF1os - 65 a\xF1os\r\n(Sup. 2) Mujer Mujeres");
  EXPECT_EQ(rango, "0:5");
  ListaValores opciones("PONPATOS=s\r\nPRIMOCOM=S\r\nINFERIOR=< %s\r\nSUPERIOR=%d\r\nRANGO=%s a %s");
  ListaValores idioma("Mujeres=Women\r\nMujer=Female");
  EXPECT_EQ(TextoValRef('X', "", items, 0, &idioma, &opciones, nullptr, &rango),
            "< 5 Hombre  18 a\xF1os - 65 a\xF1os\r\n(Sup. 2) Female Women\r\n1 a 9");
  NombresSexo sexos{"Embarazada"};
  EXPECT_EQ(TextoValRef('0', "", "0\\\\\\1\\2\\\\N\\", 0, nullptr, nullptr, &sexos), "(1 - 2)");
  EXPECT_EQ(TextoValRef('X', "", "0\\\\\\1\\2\\\\N\\", 0, nullptr, nullptr, &sexos), "");
  EXPECT_EQ(TextoValRef('H', "", "H\\1a\\\\\\\\\\N\\Texto", 0, nullptr, nullptr), "> 1 a\xF1o Texto");
}

TEST(Formato, Interpretacion) {
  const char* items = "X\\\\\\0\\10\\\\I\\Bajo (%s)\r\nX\\\\\\10\\20\\\\I\\Alto %s\r\nX\\\\\\\\\\positivo\\Y\\Repetir\r\n"
                      "X\\\\\\\\\\positivo\\Y\\Confirmar";
  ListaValores idioma("Bajo (%s)=Low (%s)");
  EXPECT_EQ(TextoInterpretado('H', "", "5", 0, &idioma, items), "Low (5)");
  EXPECT_EQ(TextoInterpretado('H', "", "10", 0, nullptr, items), "10");  // two lines hold it
  EXPECT_EQ(TextoInterpretado('H', "", "15", 0, nullptr, items), "Alto 15");
  EXPECT_EQ(TextoInterpretado('H', "", "-", 0, nullptr, items), "");
  EXPECT_EQ(TextoInterpretado('H', "", "99", 0, nullptr, items), "99");
  EXPECT_EQ(TextoInterpretado('H', "", "5", 0, nullptr, "X\\\\\\0\\10\\\\I\\Mal %d"), "5");
  EXPECT_EQ(ComentarioAutomatico('H', "", "positivo", 0, nullptr, items), "");  // two lines
  EXPECT_EQ(ComentarioAutomatico('H', "", "positivo", 0, nullptr, "X\\\\\\\\\\positivo\\Y\\Repetir %s"), "Repetir positivo");
  EXPECT_EQ(ComentarioAutomatico('H', "", "5", 0, nullptr, items), "");
}

TEST(Formato, HTML) {
  struct Caso { const char* in; const char* out; } casos[] = {
      {"<SUP>2</SUP> & <script>", "<SUP>2</SUP> &amp; &lt;script&gt;"},
      {"a<b>c", "a<B>c"},
      {"x<y", "x&lt;y"},
      {"l1\r\nl2", "l1<BR>l2"},
      {"\x01\x02" "a\tb", "a\tb"},
      {"\"q\" \xA0", "&quot;q&quot; &nbsp;"},
      {"<br>", "<BR>"},
      {"</sub>", "</SUB>"},
      {"<subxx>", "&lt;subxx&gt;"},
      {"<", "&lt;"}};
  for (auto& c : casos) EXPECT_EQ(EscapaHTML(c.in), c.out) << c.in;
  EXPECT_EQ(EscapaTexto("<b>\"&\"\xA0"), "&lt;b&gt;&quot;&amp;&quot; ");
  EXPECT_EQ(CeldaHTML("x", 50, 0xFF00, '+', true), "<TH WIDTH=\"50%\" BGCOLOR=\"#00FF00\"><BIG>x</BIG></TH>");
  EXPECT_EQ(CeldaHTML("", 100, -1, '+', true), "<TD>&nbsp;</TD>");
  EXPECT_EQ(CeldaHTML("a", 0, -1, 'd', false), "<TD ALIGN=\"RIGHT\">a</TD>");
  EXPECT_EQ(CeldaHTML("a", 0, -1, '=', false), "<TD><TT>a</TT></TD>");
  EXPECT_EQ(ComillasSQL("D'Ors"), "'D''Ors'");
  EXPECT_EQ(ComillasSQL(""), "''");
}

TEST(Formato, Textos) {
  ListaValores idioma("Inf._%s=Below %s\r\nHola=  \r\n");
  EXPECT_EQ(Traduce(&idioma, "Inf.=%s"), "Below %s");
  EXPECT_EQ(Traduce(&idioma, "Hola"), "Hola");
  EXPECT_EQ(Traduce(nullptr, "Hola"), "Hola");
  EXPECT_EQ(Traduce(&idioma, "  "), "  ");
  EXPECT_EQ(LimpiaBlancos("  a\t\tb   c \r\n"), "a b c");
  std::vector<std::string> l{"", "  ", "a  ", "", "b", " ", ""};
  RecortaLineas(l);
  EXPECT_EQ(l, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(LineasSinAsterisco("\r\nuno \r\n*dos\r\ntres*\r\ncuatro\r\n\r\n"), "uno\r\ncuatro");
  EXPECT_EQ(ReemplazaTodo("aa", "banana", "a"), "baanaanaa");
  EXPECT_EQ(ReemplazaTodo("x", "abc", ""), "abc");
  EXPECT_EQ(CambiaCaracter("a.b.c", '.', ','), "a,b,c");
  EXPECT_EQ(PrimerCaracter(""), '\0');
  EXPECT_EQ(NombreCampoDemo(12), "EXTRA2");
  EXPECT_EQ(NombreCampoDemo(3), "DEMO3");
  EXPECT_EQ(NombreCampoDemo(15), "");
  EXPECT_EQ(IndiceCampoDemo("EXTRA5"), -1);
  EXPECT_EQ(IndiceCampoDemo("EXTRA4"), 14);
  EXPECT_EQ(IndiceCampoDemo("DEMO0"), 0);
  NombresSexo sexos{"", "Embarazada"};
  EXPECT_EQ(TextoSexo('H'), "Hombre");
  EXPECT_EQ(TextoSexo('1', &sexos), "Embarazada");
  EXPECT_EQ(TextoSexo('X', &sexos), "");
  ListaValores en("Hombre=Male");
  EXPECT_EQ(TextoSexoIdioma(&en, 'H'), "Male");
}

TEST(Formato, DNIYCodigos) {
  EXPECT_EQ(LetraDNI("12345678"), "Z");
  EXPECT_EQ(LetraDNI("X1234567"), "L");
  EXPECT_EQ(LetraDNI("Y1234567"), LetraDNI("11234567"));
  EXPECT_EQ(LetraDNI("Z1234567"), LetraDNI("21234567"));
  for (const char* malo : {"", "0", "abc", "1234567890", "99999999999999999999999", "-5"}) EXPECT_EQ(LetraDNI(malo), "-") << malo;
  EXPECT_TRUE(DNIValido("12345678z"));
  EXPECT_TRUE(DNIValido("x1234567l"));
  EXPECT_FALSE(DNIValido("12345678A"));
  EXPECT_FALSE(DNIValido("Z"));
  EXPECT_FALSE(DNIValido("123456781"));
  EXPECT_TRUE(CodigoValido("AB-1_\xD1", 10));
  EXPECT_FALSE(CodigoValido("ab", 10));
  EXPECT_FALSE(CodigoValido("ABC", 2));
  EXPECT_FALSE(CodigoValido("", 2));
  EXPECT_FALSE(CodigoValido(std::string(256, 'A'), 1000));
  EXPECT_TRUE(NombreValido("_A.1#%"));
  EXPECT_FALSE(NombreValido("1A"));
  EXPECT_FALSE(NombreValido("A-B"));
  EXPECT_FALSE(NombreValido("ABCDEFGHIJK"));
}

TEST(Formato, ClavesDeBusqueda) {
  struct Caso { const char* in; const char* out; } fon[] = {
      {"HUGO", "U4"}, {"LALA", "L6"}, {"V\xE1zquez", "B33"}, {"Basquez", "B33"},
      {"", ""}, {"ana maria", "A7M8"}, {"Glucosa basal", "J633B36"}, {"123", ""},
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnop", "A2351443675383523323"}};
  for (auto& c : fon) EXPECT_EQ(ClaveFonetica(c.in), c.out) << c.in;
  EXPECT_LE(ClaveFonetica("bcdfjlmnprbcdfjlmnprbcdfjlmnpr").size(), 20u);
  EXPECT_EQ(PatronFonetico("HUGO"), "%U4%");
  EXPECT_EQ(PatronFonetico("A"), "A%");
  EXPECT_EQ(PatronFonetico(""), "");
  struct Caso2 { const char* in; const char* out; } sel[] = {
      {"Jos\xE9  de la Cruz", "JOSE CRUZ"}, {"Mu\xF1oz-Sanz", "MU\xD1OZ SANZ"},
      {"  de ", ""}, {"San Juan de Dios", "JUAN DIOS"}, {"Garc\xED" "a 2", "GARCIA 2"},
      {"Fran\xE7ois", "FRAN\xC7OIS"}};
  for (auto& c : sel) EXPECT_EQ(SelectorNombre(c.in), c.out) << c.in;
  EXPECT_EQ(SelectorNombre(std::string(80, 'a')).size(), 50u);
}

TEST(Formato, Ficheros) {
  EXPECT_EQ(ConBarraFinal(" /tmp/x "), "/tmp/x/");
  EXPECT_EQ(ConBarraFinal("/tmp/x//"), "/tmp/x/");
  EXPECT_EQ(ConBarraFinal(""), "");
  auto dir = std::filesystem::temp_directory_path() / ("vvformato" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string viejo = (dir / "viejo.pdf").string(), nuevo = (dir / "nuevo.PDF").string();
  WriteWholeFile(viejo, "x");
  WriteWholeFile(nuevo, "x");
  WriteWholeFile((dir / "otro.txt").string(), "x");
  std::filesystem::last_write_time(viejo, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  std::string mascara = (dir / "*.pdf").string();
  EXPECT_EQ(FicherosAntiguos(mascara, 60), std::vector<std::string>{viejo});
  EXPECT_EQ(BorraAntiguos(mascara, 60), 0);
  EXPECT_FALSE(std::filesystem::exists(viejo));
  EXPECT_TRUE(std::filesystem::exists(nuevo));
  std::filesystem::remove_all(dir);
}
