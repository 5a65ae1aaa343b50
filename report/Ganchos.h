// Report features that this engine does not draw yet: charts and curves.
// Each has
// one entry point here that notes in the log what the report asked for and
// gives no output, so that a template using them still produces a report.
#pragma once

#include <string>

namespace vv {

// Charts of GRAFICO tokens and result curves (attachment kind C).
std::string GanchoGrafico(const std::string& que);

}  // namespace vv
