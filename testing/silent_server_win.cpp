/*
 * Keeps a non-blocking Winsock listener whose waiting clients are accepted only when connections()
 * or drop_all() runs. Accepted sockets are stored and left silent until closed. Winsock itself is
 * started and stopped with each server object, around all of its socket use.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <vector>

#include "testing/silent_server.h"

namespace vantrel::test {

struct SilentServer::Impl {
  SOCKET listener = INVALID_SOCKET;
  int port = 0;
  std::vector<SOCKET> taken;
  // Set once WSAStartup has succeeded, even if listening then fails, so that the destructor calls
  // WSACleanup exactly when there is a start to balance.
  bool started = false;
};

SilentServer::SilentServer() : impl_(std::make_unique<Impl>()) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    ADD_FAILURE() << "the silent server cannot start Winsock";
    return;
  }
  impl_->started = true;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  u_long nonblocking = 1;
  // Port 0 asks bind for a free port, which getsockname reads back. The || chain stops at the
  // first failure, so WSAGetLastError below reports that step.
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(s, 16) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::ioctlsocket(s, FIONBIO, &nonblocking) != 0) {
    ADD_FAILURE() << "the silent server cannot listen: " << WSAGetLastError();
    if (s != INVALID_SOCKET) ::closesocket(s);
    return;
  }
  impl_->listener = s;
  impl_->port = ntohs(a.sin_port);
}

SilentServer::~SilentServer() {
  drop_all();
  if (impl_->listener != INVALID_SOCKET) ::closesocket(impl_->listener);
  // Comes last, because the sockets must be closed while Winsock is still running.
  if (impl_->started) WSACleanup();
}

int SilentServer::port() const { return impl_->port; }

std::size_t SilentServer::connections() {
  for (SOCKET c; impl_->listener != INVALID_SOCKET &&
                 (c = ::accept(impl_->listener, nullptr, nullptr)) != INVALID_SOCKET;) {
    impl_->taken.push_back(c);
  }
  return impl_->taken.size();
}

void SilentServer::drop_all() {
  // Clients still in the queue are accepted first; otherwise they would stay connected after the
  // drop.
  connections();
  for (SOCKET c : impl_->taken) ::closesocket(c);
  impl_->taken.clear();
}

}  // namespace vantrel::test
