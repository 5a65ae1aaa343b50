// Test request forms: the laboratory's scanned paper form, described element
// by element in SCANDEF, drawn as absolutely positioned HTML (tag CITACION);
// the input element of one form field; and the display value of any request
// field, which the field tags of every template and the catalogue pages show.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Display value of the field `nombre` (and sub-field `subnombre`),
// HTML-escaped; the computed catalogue values come as built HTML.
std::string ValorCampo(TVIDUZADUDA& m, const std::string& nombre, const std::string& subnombre);

// The computed display value of the catalogue names SECCION, TUBO, MUESTRA,
// CLASE, VALREF and COMPO[:bg[:fg]] (HTML), or empty for any other name.
std::string ValorCalculado(TVIDUZADUDA& m, const std::string& nombre);

// The HTML input element of the form field `nombre` with the value `valor`
// (as the request holds it; escaped here), `ancho` form units wide, and the
// allowed codes `codigos` of a patient data field ("*" all, a comma list,
// or none).
std::string CampoFormulario(TVIDUZADUDA& m, const std::string& nombre, const std::string& valor, int ancho,
                            const std::string& codigos);

// The request form of Usuario.Modelo1 (tag CITACION), moved down by
// `desplaza` form units. Raises vv::Error naming the line when the
// definition has an element that cannot be drawn.
std::string FormularioPeticion(TVIDUZADUDA& m, int desplaza);

// Checks a request form before its appointment sheet is made: the patient's
// surname, name, sex and birth date when the form asks for them, a valid
// request date and at least one test. Each failing field gets its reason in
// ErroresSolicitud, shown beside it, and MensajeError sums them up. False
// when any check failed.
bool CompruebaSolicitud(TVIDUZADUDA& m);

// A new request number for an appointment sheet: the date (yymmdd) and four
// digits of the system's random source.
long long NumeroSolicitudNuevo();

// The description of a patient data field's value ("code|description", or a
// code of CODIGOS), HTML-escaped: the name the sheet shows for a code.
std::string DescripcionCampo(TVIDUZADUDA& m, const std::string& nombre);

}  // namespace vv
