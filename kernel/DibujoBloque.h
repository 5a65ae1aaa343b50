// The positioned block drawer: draws the <XML> blocks of document models
// (header, model header, body and footer element lists of pictures, black
// rules and small styled texts at fixed positions) on a report page. Block
// geometry is in layout units, the page being 1200 high.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Canvas.h"

namespace vv {

class MemoryPictures;

// Where the pictures of a block may come from: in-memory handles, files
// inside the site's directories, and "#" + SELECT answered by the database.
struct OrigenImagenes {
  std::vector<std::string> directorios;
  const MemoryPictures* fotos = nullptr;
  // Answers the first value of a read-only query; unset means no database.
  std::function<std::string(const std::string& sql)> consulta;
};

// One element of an element list, as read from its text.
struct ElementoBloque {
  std::string tipo;  // "G" picture, "r" rule, "*" text
  long long izq = 0, arriba = 0, ancho = 0, alto = 0;
  std::string fuente;  // picture source
  std::string contenido;  // text content, after the first "#"
};

ElementoBloque LeeElemento(std::string_view linea);
// The elements of a list ("þ"-separated), as lines.
std::vector<std::string> LineasLista(std::string_view lista);
// Largest top + height; 0 for an empty list.
long long AltoLista(std::string_view lista);
// Top of the first element; 10000 when there is none or it is unreadable.
long long PrimerArriba(std::string_view lista);
// Every element's top moved by d, every other character kept.
std::string DesplazaLista(std::string_view lista, long long d);
// The document header rewritten as text lines stacked from top t + 2, when
// its first non-empty element starts above the page body (t - 5).
std::string ReapilaCabecera(std::string_view lista, long long t);
// A text element's content reduced to its nested tags that hold text.
std::string ContenidoNormalizado(std::string_view contenido);

// True when the text is one SELECT statement and nothing else.
bool ConsultaDeLectura(std::string_view sql);

// Data placed in a text element: without characters that would end the
// element, the list or the line, or open markup of its own.
std::string EscapaDatoBloque(std::string_view dato);

// Layout length n on the PDF canvas (tenths of a millimetre).
long long ALienzo(long long n);

void DibujaElementos(std::string_view lista, Canvas& lienzo, const OrigenImagenes& origen);
// Draws the four lists of an <XML> block; `arribaCuerpo` is the top of the
// page body in canvas units.
void DibujaBloque(Canvas& lienzo, std::string_view bloque, int arribaCuerpo, const OrigenImagenes& origen);

}  // namespace vv
