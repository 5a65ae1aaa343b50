// Windows-1252 text helpers: case folding by the code page's own table
// (accented letters included), case-insensitive comparison, trimming and
// checked number reading. Every text of the system is Windows-1252 bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vv {

char ToUpper1252(char c);
char ToLower1252(char c);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
// Folds only A-Z/a-z; some rules of the system compare "without regard to the
// case of the letters A to Z" and nothing else.
std::string UpperAscii(std::string_view s);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
// Position of needle in hay ignoring case (1252 table), or npos.
size_t FindNoCase(std::string_view hay, std::string_view needle, size_t from = 0);

// Trims spaces and control characters (<= 0x20) at both ends, like the
// original platform's Trim.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Checked integer reading of the whole text (optional surrounding blanks);
// nullopt on anything else, including overflow.
std::optional<long long> ParseInt(std::string_view s);
// Integer with a default, the "StrToIntDef" of the settings readers.
long long IntDef(std::string_view s, long long def);
// Checked decimal reading with "." as separator, independent of the locale.
std::optional<double> ParseDouble(std::string_view s);

// Decimal text of an integer.
std::string IntToStr(long long v);

// The text in UTF-8, for the peers that speak it (the directory, PDF text
// strings); the 0x80-0x9F block maps to its Windows-1252 characters.
std::string Utf8De1252(std::string_view s);
// The Windows-1252 text of a UTF-8 text from such a peer: characters the code
// page lacks, and malformed sequences, become "?".
std::string Texto1252DeUtf8(std::string_view s);

// Longest outside value (a request field, a stored text) that a log line or
// a message shows: enough to recognise it, never enough to flood either.
constexpr size_t kMaxValorMostrado = 256;
// Longest failure message an error page shows (database messages included).
constexpr size_t kMaxMensajeError = 1024;
// The text, or its first `max` bytes followed by a mark that says how long
// it was, so that a cut value is never mistaken for the whole one.
std::string Recorta(std::string_view s, size_t max = kMaxValorMostrado);

}  // namespace vv
