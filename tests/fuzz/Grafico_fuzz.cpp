// libFuzzer target: any bytes as a chart token. The token's parameters and
// data lines build a line chart, a range profile and a pie, drawn on a small
// canvas; the same bytes are read as curve data and as a reference text for
// the evolution chart's scale.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/Formato.h"
#include "platform/Cp1252.h"
#include "report/Graficos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string texto(reinterpret_cast<const char*>(data), size);
  vv::TokenGrafico t = vv::LeeTokenGrafico(texto);
  int ancho = vv::ParametroAcotado(t.parametros, "ANCHO", 120, 50, 200);
  int alto = vv::ParametroAcotado(t.parametros, "ALTO", 80, 50, 200);

  vv::TGrafico linea;
  linea.Title = t.parametros.Valor("TITULO");
  linea.series = true;
  linea.logaritmico = t.parametros.Valor("EXP") == "SI";
  vv::TGrafico perfil;
  perfil.autoEscala = false;
  perfil.tamTexto = vv::ParametroAcotado(t.parametros, "TAMTEXTO", 0, 0, 48);
  vv::TTarta tarta;
  for (const std::string& l : t.datos) {
    double x = vv::NumeroDef(vv::Campo(l, 1, ','), 0), y = vv::NumeroDef(vv::Campo(l, 2, ','), 0);
    linea.AnadePunto(x, y, 0x0000FF);
    perfil.barras.push_back(l);
    tarta.contadores.push_back({vv::Campo(l, 2, ','), vv::Campo(l, 3, ','), y});
  }
  perfil.ejeX = {0, double(perfil.barras.size() + 1), static_cast<int>(perfil.barras.size() + 1), 0};
  perfil.ejeY = {0, 500, 5, 0};
  {
    vv::RasterCanvas c(ancho, alto);
    linea.DibujaGrafico(c, 0, 0, ancho, alto, 0xFFFFFF);
  }
  {
    vv::RasterCanvas c(ancho, alto);
    perfil.DibujaGrafico(c, 0, 0, ancho, alto, 0xFFFFFF);
  }
  {
    vv::RasterCanvas c(ancho, alto);
    tarta.DibujaTarta(c, 0, 0, ancho, alto, 0xFFFFFF);
  }
  vv::tCurva curva(texto);
  for (int m : curva.Minutos()) {
    vv::EtiquetaTiempo(m);
    for (const std::string& p : curva.Pruebas()) curva.Valor(p, m);
  }
  std::vector<double> valores;
  for (const vv::tPunto& p : linea.puntos) valores.push_back(p.y);
  vv::EscalaPrueba(t.parametros.Valor("REF"), valores);
  return 0;
}
