// The three records the kernel holds for the analysis being shown or printed:
// the patient (TPaciente), the analysis (Tadatos) and its results (tResultado
// items, one per test and sample, kept in the order of their ORDEN).
// Date-times are day counts since 1899-12-30 with the time as fraction.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kernel/Fechas.h"

namespace vv {

struct TPaciente {
  std::string Compac;
  std::string Xpid;
  std::string Pid;
  std::string Fnac;  // integer date text
  std::string Sexo;  // "X" when unknown
  std::string Quien;
  std::string Ape1, Ape2, Nombre;
  std::string Pid2, Clave;  // not filled by this system
  std::array<std::string, 5> ExtraCod;
  std::array<std::string, 5> Extra;
  double Alta = 0;
  std::string Edad;  // "43a", "5m", "30d" or empty
  double EdadReal = 0;
};

struct Tadatos {
  std::string Sid;    // analysis number asked for
  std::string Fecha;  // analysis date asked for (integer date text)
  std::string Pid;
  std::string AuxFecha;
  std::string NF, SF;
  std::string Comana;
  std::string Pruebas;
  std::string Global;
  std::string Nfac, Ffactura, Items, Quien;
  // 0-9 demographic codes, 10-19 their texts, 20-29 policy numbers,
  // 30 and 31 the validator, 32 the validation comment, 33-34 unused.
  std::array<std::string, 35> Datos;
  double FechaValidacion = 0;
  double FechaCreacion = 0;
  double Alta = 0;
};

struct tResultado {
  char Marca = '-';
  bool Cambiado = false;
  char EstadoLeido = 'P';
  std::string Prueba, Muestra;
  std::string Resultado;  // working value, scripts may change it
  std::string Valor;      // value as read
  std::string Comentario;
  std::string ComentarioLeido;
  std::string Binario;
  std::string Imagen;  // not filled by this system
  char TipoBin = 'X';
  int Numero = 0;  // position in reading order, 1-based
  char Estado = 'P';
  std::string QMod;
  double FhMod = FechaInfinita;
  std::string QVal;
  double FhVal = FechaInfinita;
  std::string QInf;
  double FhInf = FechaInfinita;
  int SignoQVal = 1;
  int Orden = 0;
  std::string Anterior, Dias, FAnterior, AComentario;
  bool PruebaLeida = false;
  std::string Min, Max, Unidades, Seccion1, Seccion2, Seccion3, Traducido, Descripcion;
  std::string Anterior2, Dias2, FAnterior2, AComentario2;
  std::string FechaAnterior;
  double Alta = 0;
};

// Status groups of results as the report road reads them.
bool EstadoPendiente(char estado);          // D F P R d r: holds the report back
bool EstadoPendienteEnLista(char estado);   // D F P R d f r: the DOBLE list's set
bool EstadoValidado(char estado);           // G J V W v w: validated, not yet reported
bool EstadoInformado(char estado);          // H I Y h i y

// Puts results read from the database in the order of their ORDEN, equal
// ORDEN keeping the order of reading.
void OrdenaResultados(std::vector<tResultado>& resultados);

// The result's code: test, and "@" + sample when there is a sample.
std::string ClaveResultado(const tResultado& r);

}  // namespace vv
