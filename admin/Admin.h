// The installer's command-line tool. Each subcommand lives in its own source
// file under admin/ and registers itself with VV_ADMIN_COMMAND; the tool reads
// the same settings as the program in its own directory (or --site DIR).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vv::admin {

struct Context {
  std::string site;  // directory of the program and its settings (ends in "/")
};

// A subcommand: prints its answer on one line to stdout and returns 0, or
// prints the error to stderr and returns 1.
using Handler = std::function<int(Context&, const std::vector<std::string>& args)>;

struct Command {
  std::string name;
  std::string usage;
  Handler run;
};

bool Register(Command c);
const std::vector<Command>& Commands();

}  // namespace vv::admin

#define VV_ADMIN_CONCAT2(a, b) a##b
#define VV_ADMIN_CONCAT(a, b) VV_ADMIN_CONCAT2(a, b)
#define VV_ADMIN_COMMAND(name, usage, fn) \
  static const bool VV_ADMIN_CONCAT(vv_admin_reg_, __LINE__) = ::vv::admin::Register({name, usage, fn})
