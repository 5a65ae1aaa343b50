// File-system helpers: the program's own location, whole-file reading and
// writing, case-insensitive look-up of installation files (installations come
// from Windows), containment of paths inside a directory, and masks.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vv {

// Absolute path of the running program, from /proc/self/exe.
std::string ProgramPath();

// The name of the portal program whose settings file this process reads:
// "varuvaro" unless set. The portal sets its own file name, so a renamed
// program, or a second portal in the same folder, reads its own settings;
// tools and tests that serve the portal keep the default.
const std::string& NombrePrograma();
void FijaNombrePrograma(const std::string& nombre);
// The settings file name of the program: NombrePrograma() + ".ini" (found in
// its directory without regard to case).
std::string FicheroAjustes();
// Directory part of a path, ending in "/" ("" for a bare name).
std::string DirOf(const std::string& path);
// File name part of a path.
std::string BaseName(const std::string& path);
// File name without its extension.
std::string StemOf(const std::string& path);

bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);

// Reads the whole file; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// Modes of the files the portal writes: its own user reads and writes them;
// the web server's group may read generated files it serves (PDF, CSV), and
// nobody else may read sessions, logs or anything else.
constexpr unsigned kModoPrivado = 0600;
constexpr unsigned kModoServido = 0640;

// Creates or truncates the file with the given mode and writes the text;
// false on failure. An existing file takes the mode as well.
bool WriteWholeFile(const std::string& path, const std::string& text, unsigned mode = kModoServido);
// Writes through a temporary file in the same directory and renames it, so a
// concurrent reader sees the old file or the new one, never half of one.
bool WriteFileAtomic(const std::string& path, const std::string& text, unsigned mode = kModoServido);

// Finds `name` in `dir` without regard to case: the exact name first, then a
// scan of the directory. Returns the full path of the file found, or nullopt.
// Names with "/" or ".." are refused.
std::optional<std::string> FindFileNoCase(const std::string& dir, const std::string& name);

// Canonical path of `path` (relative paths taken against `base`), resolving
// symbolic links; nullopt when the file does not exist.
std::optional<std::string> CanonicalPath(const std::string& path, const std::string& base = "");
// True when `path` (relative to `dir` when not absolute) exists and its
// canonical path lies inside the canonical `dir`.
bool IsInsideDir(const std::string& dir, const std::string& path);

// Files of `dir` whose names match the mask ("*.pdf", "*.*", "*.AUTH";
// "*" and "?" wildcards, case-insensitive), regular files only.
std::vector<std::string> MatchMask(const std::string& dir, const std::string& mask);

// Creates a directory (one level, open to the portal's user and the web
// server's group); true when it exists afterwards.
bool MakeDir(const std::string& dir);

}  // namespace vv
