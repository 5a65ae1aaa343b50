// Report features that this engine does not draw yet: charts and curves,
// antibiograms and worksheets, pictures (laboratory pictures, the logo,
// signatures, barcodes, result images), histories, the evolution report and
// the dosing calendar, the sample-tube table and document models. Each has
// one entry point here that notes in the log what the report asked for and
// gives no output, so that a template using them still produces a report.
#pragma once

#include <string>

namespace vv {

// Charts of GRAFICO tokens and result curves (attachment kind C).
std::string GanchoGrafico(const std::string& que);
// Antibiograms (kind M), worksheets (kind P) and the germ list of a value.
std::string GanchoAntibiograma(const std::string& que);
// Pictures held in the database or drawn for the report.
std::string GanchoImagen(const std::string& que);
// The section history, the evolution report and the dosing calendar.
std::string GanchoHistoria(const std::string& que);
// The table of sample tubes.
std::string GanchoAnexo(const std::string& que);
// Document models appended at the end of the report.
std::string GanchoModelos(const std::string& que);

}  // namespace vv
