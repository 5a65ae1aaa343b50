// Our small TCP client for line protocols with peers outside the system (the
// patient look-up host): connect with a time-out, send one request, read the
// answer until the peer closes, all within time and size limits, so that a
// peer that is down, silent or talkative never holds a request for long.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vv::tcp {

struct Limits {
  int connectMs = 5000;            // time allowed to connect
  int readMs = 10000;              // time allowed for the whole answer
  size_t maxBytes = 64 * 1024;     // longest answer accepted
};

// Connects to host:port (name or address), sends `request`, and returns what
// the peer sends until it closes the connection. Raises vv::Error with a
// Spanish message on a name that does not resolve, a refused or timed-out
// connection, a write or read failure, an answer over the limit, or a peer
// that keeps the connection open beyond the read limit.
std::string Exchange(const std::string& host, int port, std::string_view request, const Limits& limits = {});

}  // namespace vv::tcp
