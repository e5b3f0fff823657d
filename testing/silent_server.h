#pragma once
// A TCP listener on loopback that takes every connection and never sends a
// byte: a server that hangs, for tests of what waits on the network. It
// counts the connections it has taken and can drop them all, as a server
// that gives up would.

#include <cstddef>
#include <memory>

namespace vantrel::test {

class SilentServer {
 public:
  // Listens on 127.0.0.1 on a free port; fails the calling test when it
  // cannot (port() is then 0).
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const;
  // Takes the connections that have arrived and returns how many it holds
  // in all; never waits.
  std::size_t connections();
  // Closes every connection taken so far: their clients see the end.
  void drop_all();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::test
