// The system's keyed scramble: a length-preserving permutation of bits,
// nibbles and blocks driven by the bits of a key. It protects the parameter
// files that hold database credentials (cipher files, "Tarvo.cft") and the
// report link codes (KODE) that name an analysis without showing it.
//
// The keys are installation settings: the files and links an installation
// already has were made with its own keys. They are read from the section
// [CLAVES] of varuvaro.ini; a key missing there (or empty) keeps its built-in
// default:
//   [CLAVES]
//   MAESTRA=...   master key of every cipher file (11 characters)
//   FICHERO=...   file key of the credentials file Tarvo.cft (13 characters)
//   ENLACE=...    key of the report link codes (4 characters)
//   SAL=...       salt of the stored password keys, ClaveUsuario (4 characters)
#pragma once

#include <string>
#include <string_view>

namespace vv {

class ListaValores;

struct ClavesCifrado {
  std::string maestra;
  std::string fichero;
  std::string enlace;
  std::string sal;
  // FUERTES=S: new and changed web keys, and old ones at a successful login,
  // are written in the strong form (see web/ClaveUsuario.h).
  bool fuertes = false;
};

// The built-in keys.
ClavesCifrado ClavesPorDefecto();
// The built-in keys overridden by the non-empty values of a [CLAVES] section
// already read as NAME=VALUE lines.
ClavesCifrado ClavesDeSeccion(const ListaValores& seccion);
// The keys of the settings file `ini` (section [CLAVES]); the defaults when the
// file or the section is missing.
ClavesCifrado LeeClavesCifrado(const std::string& ini);
// The keys of an installation: the program's settings file (FicheroAjustes)
// in its directory `dir`, found without regard to the case of its name.
ClavesCifrado ClavesDeInstalacion(const std::string& dir);

// Encode direction, in place. An empty key scrambles with all key bits 0.
void Desordena(std::string_view clave, std::string& datos);
// Decode direction, in place: undoes Desordena with the same key.
void Ordena(std::string_view clave, std::string& datos);

// Reads a cipher file: the whole content unscrambled with the master key must
// be "Ctf" + file key + CR + payload; answers the payload unscrambled with the
// file key. Raises vv::Error with "¡No existe %s!", "¡%s no es un fichero
// cifra válido!" or "¡Clave no coincidente!".
std::string LeeFicheroCifra(const std::string& ruta, std::string_view claveFichero,
                            std::string_view claveMaestra);
// The bytes of a cipher file holding `texto` (the inverse of LeeFicheroCifra).
// Raises vv::Error when the file key contains a CR, which the layout cannot hold.
std::string CifraTexto(std::string_view texto, std::string_view claveFichero,
                       std::string_view claveMaestra);
// Writes a cipher file (atomically); raises vv::Error on failure.
void GrabaFicheroCifra(const std::string& ruta, std::string_view texto,
                       std::string_view claveFichero, std::string_view claveMaestra);

// Link code of an analysis: its number and date as decimal digits, packed two
// to a byte, scrambled, in upper-case hexadecimal. Empty for negative values.
std::string CodigoEnlace(long long sid, int fecha, std::string_view claveEnlace);
// The decimal digits of a link code; empty when the code is not one (odd
// length, not hexadecimal, or longer than any link code can be).
std::string LeeCodigoEnlace(std::string_view codigo, std::string_view claveEnlace);
// Splits the digits of a link code into analysis number and date (the last 8
// digits); false unless there are more than 8 digits, all decimal.
bool DescomponeEnlace(std::string_view digitos, std::string& sid, std::string& fecha);

// Standard Base64 (RFC 4648); CR and LF are skipped. Raises vv::Error on any
// other character outside the alphabet.
std::string DecodificaBase64(std::string_view texto);
// Standard Base64 (RFC 4648) with padding and no line breaks (data: URIs).
std::string CodificaBase64(std::string_view datos);

}  // namespace vv
