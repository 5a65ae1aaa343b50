// Pictures of the report: laboratory pictures and signatures from the
// database, barcodes, the sample-tube table and images stored as results.
#include "report/ImagenesInforme.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "platform/Code39.h"
#include "platform/Error.h"
#include "platform/Cp1252.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "report/MotorInforme.h"

namespace vv {

namespace {

// Barcodes are drawn this many pixels high.
constexpr int kAltoCodigoBarras = 50;
// Longer texts give no barcode: a bitmap for them would be meaningless.
constexpr size_t kMaxTextoCodigoBarras = 80;
// Result attachments beyond this are not written out as pictures.
constexpr size_t kMaxBytesImagenResultado = 20u << 20;
// Pictures wider than this print at 95% of the text width.
constexpr int kAnchoImagenAjustada = 740;

// A stored size or scale; nonsense beyond a million counts as none.
int Entero(const std::string& s) {
  long long n = IntDef(Trim(s), 0);
  return n < 0 || n > 1000000 ? 0 : static_cast<int>(n);
}

// Stored pictures beyond this size, or whose header no decoder reads, are
// not handed to the typesetter: the report prints without them.
constexpr size_t kMaxBytesAnagrama = 8u << 20;

std::string ImagenLegible(std::string datos, const std::string& quien) {
  if (datos.size() <= 10) return datos;
  if (datos.size() > kMaxBytesAnagrama || !ImageHeaderSize(datos)) {
    Escribe("Informe: imagen ilegible o demasiado grande de " + quien + ", omitida");
    return std::string();
  }
  return datos;
}

// A folder of the installation for the pictures a report writes, as an
// absolute path: the document names the files and the typesetter must find
// them whatever the working directory of the process that draws it.
std::string DirInstalacion(const std::string& programa, const char* sub) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(programa.empty() ? "." : programa, ec);
  return ConBarraFinal(ec ? programa : p.lexically_normal().string()) + sub;
}

}  // namespace

const tAnagrama* CacheAnagramas::Busca(const std::string& clave) const {
  auto it = entradas_.find(clave);
  return it == entradas_.end() ? nullptr : &it->second;
}

const tAnagrama& CacheAnagramas::Guarda(const std::string& clave, tAnagrama a, std::string datos) {
  a.handle = datos.size() > 10 ? fotos_.Add(std::move(datos)) : 0;
  return entradas_.insert_or_assign(clave, std::move(a)).first->second;
}

std::string NombreFoto(uint32_t handle) {
  char b[48];
  std::snprintf(b, sizeof b, "<IMG SRC=\"$%.8x.GIF\">", static_cast<unsigned>(handle));
  return b;
}

std::string NombreFicheroSeguro(std::string_view texto) {
  std::string r;
  for (char c : texto.substr(0, 64)) {
    bool valido = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    r += valido ? c : '_';
  }
  return r;
}

// ---- Laboratory pictures and signatures ---------------------------------------

const tAnagrama& TDMImprime::Impl::LeeAnagrama(const std::string& codigo) {
  if (const tAnagrama* a = anagramas.Busca(codigo)) return *a;
  tAnagrama a;
  std::string datos;
  db::Query q = k.Consulta("SELECT DESCRIPCION,ANAGRAMA,ANCHO,ALTO,ESCALA FROM ANAGRAMAS\r\nWHERE CODIGO=? AND TIPO='GIF'",
                           {codigo}, 1);
  if (q.Next()) {
    a.alternativo = EscapaHTML(q.Get(0));
    datos = ImagenLegible(k.LeeBlob("SELECT ANAGRAMA FROM ANAGRAMAS WHERE CODIGO=? AND TIPO='GIF'", {codigo}), codigo);
    a.ancho = Entero(q.Get(2));
    a.alto = Entero(q.Get(3));
    a.escala = Entero(q.Get(4));
  }
  return anagramas.Guarda(codigo, std::move(a), std::move(datos));
}

std::string TDMImprime::Impl::Anagrama(const std::string& codigo, int escala) {
  const tAnagrama& a = LeeAnagrama(codigo);
  if (escala <= 0) escala = a.escala;
  if (a.handle == 0 || a.alto <= 0 || a.ancho <= 0 || escala <= 0) {
    Escribe("Informe: sin imagen " + codigo);
    return EscapaHTML(codigo);
  }
  char b[64];
  std::snprintf(b, sizeof b, "<IMG SRC=\"$%.8x.GIF\" WIDTH=\"%d\" HEIGHT=\"%d\" ALT=\"", static_cast<unsigned>(a.handle),
                static_cast<int>(static_cast<long long>(a.ancho) * escala / 100),
                static_cast<int>(static_cast<long long>(a.alto) * escala / 100));
  return b + a.alternativo + "\">";
}

std::string TDMImprime::Impl::Logotipo() {
  // The kernel of this installation keeps no logo of its own; the
  // letterhead names its pictures with "$" tokens.
  Escribe("Informe: el laboratorio no tiene logotipo configurado");
  return std::string();
}

std::string TDMImprime::Impl::Firma(const std::string& usuario) {
  std::string clave = "<" + usuario + ">";
  const tAnagrama* a = anagramas.Busca(clave);
  if (!a)
    a = &anagramas.Guarda(
        clave, tAnagrama(),
        ImagenLegible(k.LeeBlob("SELECT FIRMA FROM USUARIOS WHERE CODIGO=? AND JERARQUIA>0", {usuario}), clave));
  return a->handle ? NombreFoto(a->handle) : std::string();
}

// ---- Barcodes -------------------------------------------------------------

// The Code 39 symbol of a text as a bitmap in the installation's TMP folder.
// The file name carries the text (folded to a safe name) so that the
// report of the same analysis reuses it; it is written whole under a
// temporary name first, because another request may read it at that moment.
std::string TDMImprime::Impl::CodigoBarras(const std::string& texto) {
  std::string code = TextoCode39(texto);
  auto modulos = code.size() <= kMaxTextoCodigoBarras ? ModulosCode39(code) : std::nullopt;
  if (!modulos) {
    Escribe("Informe: c\xF3" "digo de barras no v\xE1lido: " + texto.substr(0, kMaxTextoCodigoBarras));
    return std::string();
  }
  std::string dir = DirInstalacion(k.DirPrograma(), "TMP/");
  std::string fichero = dir + NombreFicheroSeguro(code) + ".bmp";
  if (!MakeDir(dir) || !WriteFileAtomic(fichero, BmpDeModulos(*modulos, kAltoCodigoBarras))) {
    Escribe("Informe: no se pudo grabar " + fichero);
    return std::string();
  }
  return "&nbsp;<IMG SRC=\"" + fichero + "\" width=\"" + IntToStr(static_cast<long long>(modulos->size())) +
         "\" >&nbsp;";
}

// ---- Sample tubes -----------------------------------------------------------

std::string TDMImprime::Impl::TablaTubos() {
  db::Query q = k.Consulta("select tubo,cuando from MCT where sid=? and fecha=? order by tubo,cuando",
                           {k.Analisis.Sid, k.Analisis.Fecha});
  std::string r;
  int filas = 0;
  while (q.Next()) {
    if (++filas > 200) break;  // a table of tubes, not a dump of the table
    std::string tubo = q.Get(0), cuando = q.Get(1);
    std::string d = k.ValorConsulta("select descripcion from tubos where codigo=?", {tubo});
    r += "<tr><td>" + (d.empty() ? tubo : d) + "</td><td>" + cuando + "</td></tr>\r\n";
  }
  if (r.empty()) return r;
  return "<table width=70%><tr><th>Tubo</th><th>Cuando</th></tr>\r\n" + r + "</table>\r\n";
}

// ---- Images stored as results -----------------------------------------------

// A GIF ('G') or JPEG ('J') picture held as a result: written to the
// installation's tmp folder under the analysis and test, and printed
// centred, at 95% of the width when it is wider than the text. A picture
// that cannot be read is left out with a log line.
void TDMImprime::Impl::ImagenResultado(tItemPrueba& it) {
  std::string datos = AdjuntoResultado(it);
  if (datos.size() <= 11) return;
  CierraTabla();
  std::optional<Bitmap> bmp;
  if (datos.size() <= kMaxBytesImagenResultado) bmp = DecodeImage(datos);
  if (!bmp) {
    Escribe("Informe: imagen del resultado " + it.codigo + " ilegible o demasiado grande, omitida");
    return;
  }
  std::string dir = DirInstalacion(k.DirPrograma(), "tmp/");
  std::string fichero = dir + "TMP" + NombreFicheroSeguro(k.Analisis.Sid) + NombreFicheroSeguro(it.codigo) +
                        (it.tipo == 'G' ? ".gif" : ".jpg");
  std::string linea;
  if (!MakeDir(dir) || !WriteFileAtomic(fichero, datos)) {
    Escribe("Informe: no se pudo grabar " + fichero);
    linea = "Error grabando fichero " + EscapaHTML(fichero);
  } else {
    // The width the picture really has (bytes 6-7 only hold it in a GIF).
    linea = "<IMG SRC=\"" + fichero + "\"" + (bmp->ancho > kAnchoImagenAjustada ? " width=\"95%\"" : "") + ">";
  }
  Emite("<TABLE WIDTH=100%><TR><TD><CENTER>\r\n" + linea + "\r\n</CENTER></TD></TR></TABLE>\r\n");
}

void TDMImprime::Impl::Emite(const std::string& texto) {
  parser.AnadeSalida(texto);
  if (parser.Salida().size() > kMaxDocumentoInforme) throw Error("El informe excede el tama\xF1o m\xE1ximo");
}

}  // namespace vv
