// Our layer over libfcgi, the FastCGI side of the web server's connection
// when the program runs resident: it accepts one request after another on
// the listening socket the server handed it as standard input, gives each
// request its CGI variables and its body and answer as stdio streams, and
// ends it. libfcgi is loaded only by a resident process: a CGI start never
// pays for it.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace vv::fcgi {

// True when the web server started the program as a FastCGI application:
// standard input is a socket that listens instead of a connected one.
bool StartedByServer();

// The bytes of a CGI answer as the FastCGI records that carry it and end
// request `id` with `appStatus`: what a signal handler that cannot call the
// library writes straight to the connection.
std::string Records(int id, std::string_view answer, int appStatus);

// The process the web server started keeps its listening socket for good
// and hands the requests to a worker process it forks, so that a worker
// that ends (after its number of requests, its idle time, a failure or the
// request time limit) never leaves the socket closed: the next request
// waits in the socket's queue until a new worker takes it. Answers
// kWorker in the forked worker, which serves and then returns from main;
// answers kDone in the keeper once it must end (SIGTERM, or its socket's
// file removed by a stopping server), with `*status` the last worker's exit
// status.
enum class Role { kWorker, kDone };
Role Supervise(int* status);

class Server {
 public:
  // Loads libfcgi and prepares to accept on standard input; raises
  // vv::Error when the library cannot be loaded.
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  enum class Wait { kRequest, kIdle, kClosed };
  // Waits for the next request: kIdle when none came within `idle` (zero
  // waits for ever), kClosed when the server closed the listening socket.
  Wait Accept(std::chrono::seconds idle);

  // The accepted request: its CGI variables (NULL-terminated "NAME=value"
  // list), its body and its answer. Valid until Finish().
  char** Environment() const;
  std::FILE* In() const { return in_; }
  std::FILE* Out() const { return out_; }
  int RequestId() const;
  // The connection of the request, for an answer written without the library.
  int Socket() const;
  // Flushes the answer, ends the request with `appStatus` and closes its
  // connection.
  void Finish(int appStatus);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
};

}  // namespace vv::fcgi
