// Cost of loading one analysis through the kernel on a laboratory database of
// benchmark volume: LeeAnalisis of an analysis with 60 results (patient,
// analysis, results and their audit rows), and the kernel's whole part of a
// request (start-up with connection and general row, one load, shut-down).
//   LeeAnalisis_bench SITEDIR CALLS REQUESTS
// SITEDIR holds nucleus.ini (and Tarvo.cft when the database needs it).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"

using namespace vv;
using Reloj = std::chrono::steady_clock;

namespace {

const char* kSid = "990000001";
const char* kFecha = "20240115";

// One analysis with 60 results and their audit rows, made once.
void PreparaAnalisis(Tnucleus& k) {
  if (k.ValorConsulta(std::string("select count(*) from AVALOR where SID=") + kSid) == "60") return;
  const std::string vivo = k.T3000();
  k.EjecutaSQL("INSERT INTO PACIENTE (PID, APE1, APE2, NOMBRE, FNAC, SEXO, BAJA) VALUES "
               "('BENCH1', 'BANCO', 'PRUEBA', 'ANA', 19800512, 'M', " + vivo + ")");
  k.EjecutaSQL(std::string("INSERT INTO ADATOS (SID, FECHA, PID, DEMO0, DEMOS, GLOBAL, BAJA) VALUES (") + kSid +
               ", " + kFecha + ", 'BENCH1', 'C01', '0=Centro\r\nIDIOMA=ES', 'V', " + vivo + ")");
  for (int i = 0; i < 60; ++i) {
    std::string prueba = "B" + IntToStr(i);
    k.EjecutaSQL(std::string("INSERT INTO AVALOR (SID, FECHA, PRUEBA, MUESTRA, ORDEN, STATUS, VALOR, COMENTARIO, "
                             "BAJA) VALUES (") + kSid + ", " + kFecha + ", ?, '', ?, 'V', '12.5', 'comentario', " +
                     vivo + ")", {prueba, IntToStr(60 - i)});
    k.EjecutaSQL(std::string("INSERT INTO BVALOR (SID, FECHA, PRUEBA, MUESTRA, QMOD, FHMOD, QVAL, FHVAL, BAJA) "
                             "VALUES (") + kSid + ", " + kFecha + ", ?, '', 'M', '2024-01-15 10:00:00', 'V', "
                     "'2024-01-15 12:00:00', " + vivo + ")", {prueba});
  }
}

struct Medida {
  double media, mediana, minimo;
};

Medida Mide(std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  double suma = 0;
  for (double v : ms) suma += v;
  return {suma / ms.size(), ms[ms.size() / 2], ms.front()};
}

double Ms(Reloj::time_point a) { return std::chrono::duration<double, std::milli>(Reloj::now() - a).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "uso: %s SITEDIR LLAMADAS PETICIONES\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  int llamadas = std::max(1, std::atoi(argv[2])), peticiones = std::max(1, std::atoi(argv[3]));
  std::vector<double> porLlamada, porPeticion;
  {
    Tnucleus k(dir);
    if (!k.Conectado()) {
      std::fprintf(stderr, "sin conexion con la base (ver el log)\n");
      return 1;
    }
    PreparaAnalisis(k);
    if (!k.LeeAnalisis(kSid, kFecha) || k.Resultados.size() != 60) {
      std::fprintf(stderr, "el analisis de prueba no tiene 60 resultados\n");
      return 1;
    }
    for (int i = 0; i < llamadas; ++i) {
      auto t = Reloj::now();
      k.LeeAnalisis(kSid, kFecha);
      porLlamada.push_back(Ms(t));
    }
  }
  for (int i = 0; i < peticiones; ++i) {
    auto t = Reloj::now();
    Tnucleus k(dir);
    k.LeeAnalisis(kSid, kFecha);
    porPeticion.push_back(Ms(t));
  }
  Medida a = Mide(porLlamada), b = Mide(porPeticion);
  std::printf("LeeAnalisis (60 resultados), %d llamadas: media %.2f ms, mediana %.2f ms, minimo %.2f ms\n",
              llamadas, a.media, a.mediana, a.minimo);
  std::printf("Nucleo por peticion (arranque+conexion+LeeAnalisis), %d veces: media %.2f ms, mediana %.2f ms, "
              "minimo %.2f ms\n", peticiones, b.media, b.mediana, b.minimo);
  return 0;
}
