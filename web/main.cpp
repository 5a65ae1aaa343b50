// varuvaro: the CGI program. The web server starts one process per request;
// it answers that request and ends.
#include <sys/stat.h>

#include <clocale>
#include <cstdio>

#include "platform/Cgi.h"
#include "platform/Files.h"
#include "web/Peticion.h"

int main() {
  // Number and date texts never follow the machine's locale.
  std::setlocale(LC_ALL, "C");
  // Whatever the portal or its libraries create stays with its own user and
  // the web server's group.
  umask(027);
  // A renamed program reads the settings named like itself, as its log is.
  vv::FijaNombrePrograma(vv::StemOf(vv::ProgramPath()));
  std::string dir = vv::DirOf(vv::ProgramPath());
  vv::WebModuleCreate(dir);
  vv::cgi::Request req = vv::cgi::ReadRequest(stdin);
  vv::WebModule1WebActionItem1Action(dir, req, stdout);
  return 0;
}
