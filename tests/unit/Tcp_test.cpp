// The TCP client against real peers on loopback: an answering peer, a closed
// port, a silent peer and a talkative one.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/Loopback.h"
#include "platform/Error.h"
#include "platform/Tcp.h"

namespace vv {
namespace {

// A one-connection peer on a free loopback port.
class Peer {
 public:
  Peer() {
    fd_ = vv::test::EscuchaLoopback(1, port_);
  }
  ~Peer() {
    if (hilo_.joinable()) hilo_.join();
    close(fd_);
  }
  int Port() const { return port_; }
  // Accepts one connection, reads one line, answers, and closes after `espera`.
  void Atiende(std::string respuesta, std::chrono::milliseconds espera = {}) {
    hilo_ = std::thread([this, respuesta, espera] {
      int c = accept(fd_, nullptr, nullptr);
      char buf[512];
      ssize_t n = read(c, buf, sizeof buf);
      if (n > 0) recibido_.assign(buf, static_cast<size_t>(n));
      size_t hecho = 0;
      while (hecho < respuesta.size()) {
        ssize_t w = write(c, respuesta.data() + hecho, respuesta.size() - hecho);
        if (w <= 0) break;
        hecho += static_cast<size_t>(w);
      }
      std::this_thread::sleep_for(espera);
      close(c);
    });
  }
  std::string Recibido() {
    if (hilo_.joinable()) hilo_.join();
    return recibido_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread hilo_;
  std::string recibido_;
};

TEST(Tcp, SendsTheLineAndReadsUntilThePeerCloses) {
  Peer p;
  p.Atiende("PID=12\r\nNOMBRE=Ana\r\n");
  EXPECT_EQ(tcp::Exchange("127.0.0.1", p.Port(), "PID=12\r\n"), "PID=12\r\nNOMBRE=Ana\r\n");
  EXPECT_EQ(p.Recibido(), "PID=12\r\n");
}

TEST(Tcp, ClosedPortRaises) {
  int port;
  {
    Peer p;
    port = p.Port();
  }
  EXPECT_THROW(tcp::Exchange("127.0.0.1", port, "PID=1\r\n"), Error);
}

TEST(Tcp, SilentPeerRaisesAtTheReadLimit) {
  Peer p;
  p.Atiende("", std::chrono::milliseconds(800));
  auto t0 = std::chrono::steady_clock::now();
  tcp::Limits l;
  l.readMs = 300;
  EXPECT_THROW(tcp::Exchange("127.0.0.1", p.Port(), "PID=1\r\n", l), Error);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(700));
}

TEST(Tcp, OverlongAnswerRaises) {
  Peer p;
  p.Atiende(std::string(5000, 'x'));
  tcp::Limits l;
  l.maxBytes = 1000;
  EXPECT_THROW(tcp::Exchange("127.0.0.1", p.Port(), "PID=1\r\n", l), Error);
}

TEST(Tcp, BadPortOrHostRaise) {
  EXPECT_THROW(tcp::Exchange("127.0.0.1", 0, "x"), Error);
  EXPECT_THROW(tcp::Exchange("no-existe.invalid", 80, "x"), Error);
}

}  // namespace
}  // namespace vv
