// Free-form documents of an analysis (genvalor) laid on the global and model
// layouts (genmodelo), handed to the typesetter as <xml> blocks that the
// document renderer draws as pages of their own.
#include <algorithm>
#include <string>
#include <vector>

#include "kernel/DibujoBloque.h"
#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"
#include "platform/Log.h"
#include "report/MotorInforme.h"

namespace vv {

namespace {

// Documents of one analysis, and pages of one document, beyond these are
// not believable and are left out.
constexpr int kMaxDocumentos = 50;
constexpr int kMaxPaginas = 200;

// One element line, "name=kind|left,top,width,height|source#content", split
// where its geometry is; false for a line of any other form.
struct Elemento {
  std::string nombre, tipo, resto;
  long long izq = 0, arriba = 0, ancho = 0, alto = 0;
};

bool LeeElemento(const std::string& linea, Elemento& e) {
  size_t igual = linea.find('=');
  if (igual == std::string::npos) return false;
  size_t b1 = linea.find('|', igual + 1);
  if (b1 == std::string::npos) return false;
  size_t b2 = linea.find('|', b1 + 1);
  std::string geo = linea.substr(b1 + 1, b2 == std::string::npos ? std::string::npos : b2 - b1 - 1);
  long long v[4];
  size_t desde = 0;
  for (int i = 0; i < 4; ++i) {
    size_t coma = i < 3 ? geo.find(',', desde) : geo.size();
    if (coma == std::string::npos) return false;
    auto n = ParseInt(geo.substr(desde, coma - desde));
    // Positions are tenths of a millimetre on a page: anything beyond a
    // few metres is nonsense, not a layout.
    if (!n || *n < -100000 || *n > 100000) return false;
    v[i] = *n;
    desde = coma + 1;
  }
  e.nombre = linea.substr(0, igual);
  e.tipo = linea.substr(igual + 1, b1 - igual - 1);
  e.resto = b2 == std::string::npos ? std::string() : linea.substr(b2);
  e.izq = v[0];
  e.arriba = v[1];
  e.ancho = v[2];
  e.alto = v[3];
  return true;
}

// The height of a layout text: the lowest bottom edge of its elements.
long long AltoTexto(const std::string& texto) {
  long long alto = 0;
  Elemento e;
  for (const auto& l : PartirLineas(texto))
    if (LeeElemento(l, e)) alto = std::max(alto, e.arriba + e.alto);
  return alto;
}

// The layout text moved down by d, its element names prefixed.
std::string Desplaza(const std::string& texto, long long d, const std::string& prefijo = "") {
  std::string r;
  Elemento e;
  for (const auto& l : PartirLineas(texto)) {
    if (!r.empty()) r += "\r\n";
    if (!LeeElemento(l, e)) {
      r += l;
      continue;
    }
    r += prefijo + e.nombre + "=" + e.tipo + "|" + IntToStr(e.izq) + "," + IntToStr(e.arriba + d) + "," +
         IntToStr(e.ancho) + "," + IntToStr(e.alto) + e.resto;
  }
  return r;
}

// The block carries each text on one line: line breaks become the
// character 254, which the renderer reads back as a break.
std::string UnaLinea(const std::string& texto) {
  std::string r;
  r.reserve(texto.size());
  for (char c : texto) {
    if (c == '\r') r += '\xFE';
    else if (c != '\n') r += c;
  }
  return r;
}

// "<T 200>" tab marks become tabs of the width the body's "<DOC TAB=n" sets.
std::string Tabuladores(const std::string& texto, const std::string& ancho) {
  std::string r;
  size_t i = 0;
  while (i < texto.size()) {
    if (texto[i] == '<' && i + 2 < texto.size() && (texto[i + 1] == 'T' || texto[i + 1] == 't') && texto[i + 2] == ' ') {
      size_t j = i + 3;
      while (j < texto.size() && texto[j] >= '0' && texto[j] <= '9' && j - i < 10) ++j;
      auto n = ParseInt(texto.substr(i + 3, j - i - 3));
      if (n && *n >= 100 && *n <= 350 && j < texto.size() && texto[j] == '>') {
        r += "<t w=" + ancho + ">";
        i = j + 1;
        continue;
      }
    }
    r += texto[i++];
  }
  return r;
}

// Replaces every "[Muestra]" (any letter case) by the document's sample,
// escaped, so that a sample holding the element separator or markup prints
// as it is written and the header keeps its elements.
std::string PonMuestra(const std::string& texto, const std::string& valor) {
  const std::string muestra = EscapaDatoBloque(valor);
  std::string r;
  const std::string marca = "[MUESTRA]";
  size_t desde = 0;
  for (size_t p; (p = FindNoCase(texto, marca, desde)) != std::string::npos; desde = p + marca.size())
    r += texto.substr(desde, p - desde) + muestra;
  return r + texto.substr(desde);
}

std::string Bloque(long long pie, const std::string& mode, const std::string& cbt, const std::string* piet,
                   const std::string& resulta) {
  std::string r = "<xml>\r\npie=" + IntToStr(pie) + "\r\n";
  if (piet) r += "mode=" + mode + "\r\ncbt=" + cbt + "\r\npiet=" + *piet + "\r\n";
  else r += "cbt=" + cbt + "\r\nmode=" + mode + "\r\n";
  return r + "resulta=" + resulta + "\r\n</xml>&nbsp;\r\n";
}

}  // namespace

std::string TDMImprime::Impl::ModelosDocumento() {
  std::vector<std::string> codigos;
  {
    db::Query q = k.Consulta("select prueba from genvalor where sid=? and fecha=? and estado=1",
                             {k.Analisis.Sid, k.Analisis.Fecha}, kMaxDocumentos);
    while (q.Next() && codigos.size() < static_cast<size_t>(kMaxDocumentos)) codigos.push_back(q.Get(0));
  }
  if (codigos.empty()) return std::string();
  ++impresosCuenta;
  auto modelo = [&](const char* idmod, std::string& cabeza, std::string* pie) {
    db::Query q = k.Consulta(std::string("select * from genmodelo where idmod=") + idmod, {}, 1);
    if (!q.Next()) return;
    cabeza = q.GetOr("CABEZA", "");
    if (pie) *pie = q.GetOr("PIE", "");
  };
  std::string cabGlobal, pieGlobal, cabModelo;
  modelo("-1", cabGlobal, &pieGlobal);
  modelo("0", cabModelo, nullptr);
  const long long altoGlobal = AltoTexto(cabGlobal);
  const long long altoPie = AltoTexto(pieGlobal);

  std::string r;
  for (const auto& codigo : codigos) {
    db::Query q = k.Consulta("select * from genvalor where sid=? and fecha=? and prueba=? and baja=" + k.T3000(),
                             {k.Analisis.Sid, k.Analisis.Fecha, codigo}, 1);
    if (!q.Next()) continue;
    std::string cabeza = q.GetOr("CABEZA", ""), pie = q.GetOr("PIE", ""), valor = q.GetOr("VALOR", ""),
                paginas = q.GetOr("PAGINAS", ""), muestra = q.GetOr("MUESTRA", "");
    const long long altoDoc = AltoTexto(cabeza);
    const long long altoModelo = AltoTexto(cabModelo);
    std::string cbt = UnaLinea(Desplaza(cabeza, altoGlobal));
    std::string mode = Desplaza(PonMuestra(cabModelo, muestra), altoGlobal + altoDoc);
    std::string cuerpo = Desplaza(valor, altoGlobal + altoDoc + altoModelo);
    if (StartsWithNoCase(TrimLeft(valor), "<DOC TAB=")) {
      std::string v = TrimLeft(valor).substr(9);
      size_t fin = 0;
      while (fin < v.size() && fin < 6 && v[fin] >= '0' && v[fin] <= '9') ++fin;
      if (fin > 0) {
        cuerpo = Tabuladores(cuerpo, v.substr(0, fin));
        mode = Tabuladores(mode, v.substr(0, fin));
      }
    }
    std::string piet = UnaLinea(pie);
    r += Bloque(altoPie, UnaLinea(mode), cbt, &piet, UnaLinea(cuerpo));

    // The further pages of the document, each starting at a line that
    // begins with ":", below both headers.
    std::vector<std::string> trozos(1);
    for (const auto& l : PartirLineas(paginas)) {
      if (!l.empty() && l[0] == ':') {
        if (trozos.size() >= static_cast<size_t>(kMaxPaginas)) break;
        trozos.emplace_back();
        continue;
      }
      trozos.back() += (trozos.back().empty() ? "" : "\r\n") + l;
    }
    for (const auto& p : trozos)
      if (p.size() > 6) r += Bloque(altoPie, "", cbt, nullptr, UnaLinea(Desplaza(p, altoGlobal + altoDoc, "M")));
  }
  return r;
}

}  // namespace vv
