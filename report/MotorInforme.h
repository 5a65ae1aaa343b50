// The inside of the report engine (TDMImprime::Impl), shared by the sources
// that implement it: the run and its sections (DMImprime.cpp), the tokens
// (TokensInforme.cpp), the report lines and their collection
// (ItemsInforme.cpp) and the printing of result lines and tables
// (LineasResultado.cpp). Nothing outside report/ includes it.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/ListaValores.h"
#include "kernel/Registros.h"
#include "report/Antibiograma.h"
#include "report/DMImprime.h"
#include "report/Formula.h"
#include "report/Graficos.h"
#include "report/FormatoInforme.h"
#include "report/ImagenesInforme.h"
#include "report/Parser.h"

namespace vv {

class Tnucleus;

// The largest report document a run may build; beyond it the run ends with
// an error instead of filling memory (a template that loops over a big piece).
inline constexpr size_t kMaxDocumentoInforme = 64u << 20;

// Result status groups of the report lines.
inline bool EnLetras(char c, const char* conjunto) {
  return c != 0 && std::string_view(conjunto).find(c) != std::string_view::npos;
}
inline bool EstadoProvisional(char s) { return EnLetras(s, "JWYhwy"); }
inline bool EstadoValidadoTodo(char s) { return EnLetras(s, "GHIJVWYhivwy"); }
inline bool EstadoYaImpreso(char s) { return EnLetras(s, "HIYhiy"); }
inline bool EstadoNuevo(char s) { return EnLetras(s, "GJVWvw"); }
// Units and colony counts follow a value only when it ends in a digit.
inline bool TerminaEnCifra(const std::string& t) { return !t.empty() && t.back() >= '0' && t.back() <= '9'; }

// One line of the report: a result with the catalogue data it prints with.
struct tItemPrueba {
  std::string codigo;  // test, and "@" + sample when there is one
  std::string prueba;  // the test code alone
  std::string seccion1, seccion2, seccion3;
  std::string muestra;
  std::string titulo, subtitulo;
  std::string valor, comentario;
  std::string impreso = "2";  // "1" when the test prints (template or IMPRESO 1)
  std::string unidades, ui;
  int signo = 1;
  double factorUI = 1, factor = 1;
  int decimalesUI = 2, decimales = 2;
  std::string items, asociada, impresion;
  char estado = 'N';
  bool disponible = false;
  bool yaImpreso = false;
  int salidas = 0;
  char tipo = 'X';
  int numero = 0;
  double fhVal = 0, fhInf = 0;
  std::string validador, modificador;
  double orden = 0;
  int usosComentario = 0;
  char status = 'P';
};

// The selected catalogue section.
struct tItemSector {
  std::string s1, s2, s3;
  bool elegida = false;  // a selection was made (the codes mean something)
  bool hallada = false;
  std::string titulo, cabecera, pie, impresion;
};

// A catalogue row of a test (PRUEBAS, and IPRUEBAS in the report language),
// valid on the analysis date.
struct FilaPrueba {
  bool hallada = false;
  std::string seccion1, seccion2, seccion3, descripcion, titulo, unidades, ui, items, asociada, impresion, impreso;
  double factorUI = 1;
  int decimalesUI = 2;
  double orden = 0;
  bool idioma = false;  // the language row exists
  std::string iTitulo, iUnidades, iTexto, iImpreso;
  double factor = 1;
  int decimales = 2;
};

// A section row (SECCION, with ISECCION in the report language).
struct FilaSeccion {
  bool hallada = false;
  std::string descripcion, cabecera, pie, impresion, params;
  std::string iCabecera, iPie;
};

// An outside laboratory and the footnote number it got in this report.
struct LabExterno {
  std::string codigo, descripcion;
  int nota = 0;
};

// A compiled column layout of the results table.
struct DisenoTabla {
  int columnas = 0;
  std::string cabecera;  // the heading row
  std::string fila;      // the row template, with one token per cell
};

struct TDMImprime::Impl {
  explicit Impl(Tnucleus& k);

  Tnucleus& k;
  TDMImprime* dueno = nullptr;
  TParser parser, parserAux;
  TFormula fla;
  std::vector<std::string> imp;  // the default column layout

  // ---- Caller's settings (copied from the public members at each run) ----
  std::string cabecera, pie, parametros;
  std::vector<std::string> noImprimir;
  bool imprimeValidados = true;

  // ---- Loaded once per engine ----
  bool fijosLeidos = false;
  std::vector<LabExterno> externos;
  std::map<std::string, int> validadores;  // user code -> JERARQUIA
  std::string idiomaCargado = "\x01";      // no language loaded yet
  ListaValores textosIdioma;

  // ---- Per run ----
  std::vector<tItemPrueba> items;  // printing order, after the additional tests
  std::vector<int> impresos;       // result numbers printed now for the first time
  std::set<int> impresosSet;
  std::string codigosImpresos;
  std::string documento;
  int actual = 0;  // 1-based index of the main loop; 0 none
  tItemPrueba* elegido = nullptr;
  tItemSector seccion;
  ListaValores paramsSeccion;
  ListaValores globales;
  std::vector<std::string> disenoDefecto;  // IMP, or the root section's layout
  char modo = 'R';
  bool provisional = false;
  bool marcaPatologicos = false;
  int saltos = 0;
  int impresosCuenta = 0;
  int columnas = 0;
  DisenoTabla tabla;
  int estadoPagina = 0;
  std::map<std::string, FilaPrueba> cachePruebas;
  std::map<std::string, FilaSeccion> cacheSecciones;
  // AVALOR look-ups of formulas: the status letter followed by the value.
  std::map<std::string, std::optional<std::string>> cacheValores;
  std::map<std::string, std::optional<std::vector<std::string>>> cacheUsuarios;
  std::optional<double> altaMinima, recepcion;

  // ---- Pictures and earlier values (kept for the engine's lifetime / per call) ----
  CacheAnagramas anagramas;
  std::map<std::string, std::string> anteriores;  // upper-cased code + "@" + slot -> value
  int fechasAnteriores[5] = {0, 0, 0, 0, 0};
  bool historialAbierto = false;

  // ---- DMImprime.cpp: the run ----
  void CargaFijos();
  void ComponeInforme(bool soloNuevos, bool evolucion, bool marcarPatologicos, bool completo);
  void Reinicia();
  void CargaIdioma();
  void InicioInforme();
  void FinInforme();
  void Corre(const std::string& texto);
  void CorreLineas(const std::vector<std::string>& lineas);
  // What changes between two consecutive lines of the walk.
  struct Cambio {
    bool muestra = false, nivel1 = false, nivel2 = false, nivel3 = false;
  };
  void Recorre();
  void AbreSeccion(const tItemPrueba& it, const Cambio& c, int nivelMicro);
  void CierraSeccion(int inicio, int ultimo, const Cambio& c);
  void CodigosImpresos();
  void CambioPagina();
  void SeleccionaSeccion(const std::string& s1, const std::string& s2, const std::string& s3);
  const FilaSeccion& LeeSeccion(const std::string& s1, const std::string& s2, const std::string& s3);
  void CabeceraSeccion(const std::string& s1, const std::string& s2, const std::string& s3, bool pie);
  void CabeceraMuestra(const std::string& muestra);
  void ConstruyeGlobales();
  std::string TextoParametro(const std::string& nombre) const;
  // A format setting filled with `valores`; the built-in format when the
  // setting is not set or does not fit (logged); nullopt when neither gives a text.
  std::optional<std::string> Formatea(const std::string& nombre, const std::string& formato,
                                      const std::vector<ArgumentoFormato>& valores, const std::string& defecto);
  std::string ModoTabla();

  // ---- TokensInforme.cpp ----
  void HazToken(std::string& token);
  std::string Salto(const std::string& etiqueta, char tipo);
  std::string TokenFormula(const std::string& t);
  std::string TokenCondicion(const std::string& t);
  bool TokenNombrado(const std::string& t, std::string& texto, bool& plano, std::string& marca);
  void TokenCampo(const std::string& t, std::string& texto, bool& plano, std::string& marca);
  bool CampoItem(tItemPrueba* item, const std::string& campo, std::string& texto,
             bool& plano, std::string& marca);
  std::string FechaRecepcion(bool hora);
  std::string FechaInicial(bool hora);
  std::string Incompleto();
  std::string ModoInforme(bool palabras);
  std::string FLAVariable(const std::string& nombre, bool& existe);
  std::string ValorFormula(const std::string& codigo, bool& existe);
  std::string Historia() const;
  std::string SidFecha() const;

  // ---- ItemsInforme.cpp ----
  const FilaPrueba& LeePrueba(const std::string& codigo);
  void LeePruebas(const std::vector<std::string>& codigos);
  bool Disponible(char status) const;
  tItemPrueba CreaItem(const tResultado& r);
  tItemPrueba CreaTemporal(const std::string& codigo);
  void RecogeItems(bool soloNuevos, bool completo);
  void Adicionales();
  void CuentaComentarios();
  tItemPrueba* BuscaItem(const std::string& codigo);
  int BuscaPosicion(const std::string& codigo) const;
  tItemPrueba* Actual();
  void CuentaImpreso(tItemPrueba& item);

  // ---- LineasResultado.cpp ----
  void ImprimeItem(int pagina, char modoTabla);
  void ImprimePendientes(int desde, int hasta);
  void AbreTabla();
  void CierraTabla();
  char SexoPaciente();
  std::string EdadPaciente();
  std::string ValorResultado(tItemPrueba& item, bool segundas, bool decora);
  std::string UnidadesItem(tItemPrueba& item, bool segundas);
  std::string ValoresReferencia(tItemPrueba& item, bool segundas);
  std::string SimboloPatologico(tItemPrueba& item);
  std::string NombreItem(tItemPrueba& item);
  std::string DatoComentario(tItemPrueba& item, const std::string& nombre);
  std::string Firmantes(char tipo);
  std::string NotasExternas();
  double FechaSeccion(bool informe);
  std::string TextoFechaSeccion(bool informe, bool hora);
  LabExterno* BuscaExterno(const tItemPrueba& item);
  bool EnSeccion(const tItemPrueba& item) const;

  // ---- ImagenesInforme.cpp ----
  const tAnagrama& LeeAnagrama(const std::string& codigo);
  std::string Anagrama(const std::string& codigo, int escala);
  std::string Logotipo();
  std::string Firma(const std::string& usuario);
  std::string CodigoBarras(const std::string& texto);
  std::string TablaTubos();
  void ImagenResultado(tItemPrueba& item);
  // Appends text to the document as it is (data, not template).
  void Emite(const std::string& texto);

  // ---- GraficosInforme.cpp ----
  int graficos = 0;  // charts drawn, to name their pictures
  std::string Grafico(const std::string& t);
  bool GraficoAplicable(const TokenGrafico& g);
  const tResultado* UltimoResultado(const std::string& codigo);
  std::string ImagenGrafico(const std::string& bmp);
  std::optional<double> CoordenadaGrafico(const std::string& texto);
  std::string GraficoLineas(const TokenGrafico& g);
  std::string BarraPerfil(const std::string& codigo, const std::string& etiqueta, bool signo);
  static bool EstadoGrafico(char estado, bool signo);
  std::string GraficoRangos(const TokenGrafico& g, bool signo);
  std::string GraficoTarta(const TokenGrafico& g);
  void TablaCurva(tItemPrueba& item);

  // ---- HistorialInforme.cpp ----
  int ResultadosAnteriores(const std::vector<std::string>& codigos);
  void AbreHistorial(bool evolucion, const std::string& titulo);
  void CierraHistorial();
  std::string ValorHistorial(const tItemPrueba& item);
  void FilaHistorial(tItemPrueba& item, bool evolucion);
  void HistorialSeccion();
  void InformeEvolucion();
  long long DosisMiles(const std::string& dosis);
  void Calendario();

  // ---- Antibiograma.cpp ----
  tAntibiograma antibiograma;
  tPlanilla planilla;
  std::map<std::string, std::pair<std::string, std::string>> familiasGermen;  // germ -> FAMILIA, DESCRIPCION
  std::string AdjuntoResultado(const tItemPrueba& item);
  std::pair<std::string, std::string> FilaGermen(const std::string& codigo);
  std::string TituloGermen(int germen);
  std::string ComentarioGermen(int germen);
  std::string TituloAntibiograma(const std::vector<int>& germenes);
  std::string TextoCuenta(int germen);
  std::string TextoGermen(int germen);
  std::string TextoSensibilidad(int germen, int antibiotico);
  std::string AperturaTablaGermen();
  void ImprimeGermenes(const tItemPrueba& item);
  void TablaAntibiograma(const tItemPrueba& item, bool cmi);
  void TablasGermen(bool ladoALado);
  void ImprimeAntibiograma(tItemPrueba& item);
  void ImprimePlanilla(tItemPrueba& item);
  std::string ListaGermenes(tItemPrueba& item);

  // ---- ModelosDocumento.cpp ----
  std::string ModelosDocumento();
};

// Compiles the lines of a column layout into the heading row and the row
// template of the results table. `hdrtr`, `hdrtd`: the heading settings.
DisenoTabla CompilaDiseno(const std::vector<std::string>& lineas, const ListaValores* idioma,
                          const std::string& hdrtr, const std::string& hdrtd);

}  // namespace vv
