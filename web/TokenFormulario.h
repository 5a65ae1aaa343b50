// The per-session code that every form of the portal carries and every
// change of data requires: a page of another site, or a link, can make a
// logged-in browser send a request, but cannot read the code from the
// user's pages. Changes of data come only as POST with the session's code.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// The name of the form field (and of the session file's key) that holds it.
inline constexpr const char* kCampoToken = "TOKENFORM";

// A new code for a session: 128 random bits.
std::string NuevoTokenFormulario();

// The page with the session's code beside every SESIONID field of its forms
// (templates of the installation included, which need no tag of their own).
std::string PonTokenEnFormularios(const std::string& html, const std::string& token);

// Whether the request may change data: sent as POST with the session's code
// (compared in constant time). When not, `motivo` says why, for the user.
bool CambioAutorizado(const TVIDUZADUDA& m, std::string& motivo);

}  // namespace vv
