// The per-update steps of sockets and servers that the framed messages, the
// connect handshake and the servers' work fill in: until then a pending
// connect stays pending, a server serves nobody and nothing is read.
#include "runner/net/zq_server.h"
#include "runner/net/zq_socket.h"

void zqSocket::UpdateConnect() {}

bool zqSocket::ReceiveStream(zqServer*) {
    return true;
}

void zqSocket::ReceiveDatagrams() {}

void zqServer::Update() {}
