// Report features that this engine does not draw yet: antibiograms and
// worksheets. Each has
// one entry point here that notes in the log what the report asked for and
// gives no output, so that a template using them still produces a report.
#pragma once

#include <string>

namespace vv {

// Antibiograms (kind M), worksheets (kind P) and the germ list of a value.
std::string GanchoAntibiograma(const std::string& que);

}  // namespace vv
