#include "http_exchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>

namespace orvane::testing {

HttpReply HttpExchange(uint16_t port, const std::string& request) {
  HttpReply reply;
  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  if (socket_fd < 0) {
    return reply;
  }
  timeval timeout{10, 0};
  setsockopt(socket_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  if (connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      send(socket_fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = recv(socket_fd, buffer, sizeof(buffer), 0)) > 0) {
      received.append(buffer, static_cast<size_t>(got));
    }
  }
  close(socket_fd);
  const size_t end_of_headers = received.find("\r\n\r\n");
  if (received.starts_with("HTTP/1.") && received.size() > 12 &&
      end_of_headers != std::string::npos) {
    reply.status = std::atoi(received.c_str() + 9);
    reply.headers = received.substr(0, end_of_headers);
    reply.body = received.substr(end_of_headers + 4);
  }
  return reply;
}

}  // namespace orvane::testing
