/*
 * Lets the kernel complete incoming connections on a listening socket and collects them only when
 * asked, without a thread of its own. Accepted sockets are held open unread and unanswered until
 * drop_all() or the destructor closes them.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "testing/silent_server.h"

namespace vantrel::test {

struct SilentServer::Impl {
  int listener = -1;
  int port = 0;
  std::vector<int> taken;
};

SilentServer::SilentServer() : impl_(std::make_unique<Impl>()) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // sin_port is still 0, so bind picks a free port, and getsockname writes the chosen one back
  // into `a`. Non-blocking mode is what lets connections() return when no client waits.
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 16) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::fcntl(s, F_SETFL, O_NONBLOCK) != 0) {
    ADD_FAILURE() << "the silent server cannot listen";
    if (s >= 0) ::close(s);
    return;
  }
  impl_->listener = s;
  impl_->port = ntohs(a.sin_port);
}

SilentServer::~SilentServer() {
  drop_all();
  if (impl_->listener >= 0) ::close(impl_->listener);
}

int SilentServer::port() const { return impl_->port; }

std::size_t SilentServer::connections() {
  // Ends at the first failing accept, normally because the queue is empty. Without a listener the
  // loop is skipped and the count is 0.
  for (int c; impl_->listener >= 0 && (c = ::accept(impl_->listener, nullptr, nullptr)) >= 0;) {
    impl_->taken.push_back(c);
  }
  return impl_->taken.size();
}

void SilentServer::drop_all() {
  // Takes the waiting clients in first, so that they are dropped too. The listener stays open, and
  // the count starts again from 0.
  connections();
  for (int c : impl_->taken) ::close(c);
  impl_->taken.clear();
}

}  // namespace vantrel::test
