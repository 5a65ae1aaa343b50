// A listening TCP socket on 127.0.0.1 at a port the system picks, for the
// peers the tests play (patient look-up host, silent directory, one-shot
// servers) and for finding a free port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vv::test {

// The listening socket (-1 when it cannot be made) and its port in `puerto`.
inline int EscuchaLoopback(int cola, int& puerto) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(fd, cola) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    close(fd);
    return -1;
  }
  puerto = ntohs(a.sin_port);
  return fd;
}

}  // namespace vv::test
