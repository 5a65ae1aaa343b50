// The files the portal leaves in its generated folder for a browser to fetch
// (reports, stored documents, batches, list exports): every name ends with a
// random part that nobody can guess, and only such finished files are ever
// served by name.
#pragma once

#include <string>
#include <string_view>

namespace vv {

// 128 random bits as 32 lower-case hexadecimal digits: the part of a
// generated file's name that makes it impossible to guess.
std::string ParteAleatoria();

// Whether `nombre` (a file name without folder) is a finished generated file
// that may be served by name: a PDF or CSV file whose name, before its
// extension, ends with a random part. Unsigned copies, temporary files and
// any name a person could guess are not.
bool NombreServible(std::string_view nombre);

}  // namespace vv
