// varuvaro: the portal program. Started as CGI, it answers one request and
// ends; started by a FastCGI server, it stays and answers request after
// request (web/Residente).
#include <malloc.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>

#include "platform/Cgi.h"
#include "platform/FastCgi.h"
#include "platform/Files.h"
#include "web/Peticion.h"
#include "web/Residente.h"

int main() {
  // Number and date texts never follow the machine's locale.
  std::setlocale(LC_ALL, "C");
  // A list page of megabytes is built, written and freed within one short
  // process: large blocks come from the heap and stay there, so that a
  // freed block is reused instead of fresh pages being mapped (and zeroed
  // by the kernel) for the next one.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  mallopt(M_TOP_PAD, 1 << 20);
  // Whatever the portal or its libraries create stays with its own user and
  // the web server's group.
  umask(027);
  // A renamed program reads the settings named like itself, as its log is.
  vv::FijaNombrePrograma(vv::StemOf(vv::ProgramPath()));
  std::string dir = vv::DirOf(vv::ProgramPath());
  vv::WebModuleCreate(dir);
  if (vv::fcgi::StartedByServer()) return vv::SirveResidente(dir);
  vv::cgi::Request req = vv::cgi::ReadRequest(stdin);
  vv::WebModule1WebActionItem1Action(dir, req, stdout);
  return 0;
}
