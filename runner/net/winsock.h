// The start of networking, the machine's interfaces, name resolution,
// address text and the logging of socket errors, over the platform's socket
// calls (platform/net); the socket operations of zqSocket that use them are
// in zq_socket_io.cpp. Main thread, except Network_OnInterfaceChange.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>

#include "platform/net/net_calls.h"

// The last connect's or resolution's result; cleared by every new socket.
extern int32_t g_network_last_error;
// The indices of the interfaces with an IPv6 link-local address.
extern std::set<uint32_t> g_network_interfaces;
// 1 when the interface set must be rebuilt; the watcher thread sets it.
extern std::atomic<int32_t> g_network_interfaces_changed;
// Networking has been started (Winsock_Init ran).
extern bool g_network_winsock_ready;

// Starts networking: nothing to start on this platform but the interface
// watcher (a refusal is logged, and the interface set then stays as the
// first refresh left it). 0.
int32_t Winsock_Init();
// Runs Winsock_Init while networking is not started, and marks it started.
void Network_StartWinsock();
// Stops the watcher and marks networking not started, with the interface set
// to be rebuilt: the next run in this process starts afresh. Shutdown.
void Network_StopWinsock();
// The watcher's callback: only raises the change flag. Any thread.
void Network_OnInterfaceChange();
// Rebuilds the interface set when the change flag was raised; true when it
// did.
bool Network_RefreshInterfaces();

// The address of a host name or address text, IPv4 preferred as an
// IPv4-mapped IPv6 address; "localhost" is 127.0.0.1. Sets
// g_network_last_error to the resolver's result.
std::optional<NetAddress> Network_ResolveAddress(const char* name);
// The same, with the resolver's result handed back instead of kept; any
// thread.
std::optional<NetAddress> Network_ResolveAddressWith(const char* name, int32_t* resolverResult);
// The resolved address as text (at most 64 characters with the NUL); false
// when the name does not resolve or the address has no text.
bool Network_ResolveToText(const char* name, char* text, size_t size);
// Address text: IPv4 dotted, IPv4-mapped IPv6 as the dotted IPv4 address,
// other IPv6 in standard form with "%" and the scope id for a link-local
// address; false (empty text) for other families.
bool SockAddr_ToText(const NetAddress& address, char* text, size_t size);
// The address with its port as a peer's address text: "[addr]:port" for
// IPv6 (IPv4-mapped kept as such, e.g. "[::ffff:127.0.0.1]:6510"),
// "a.b.c.d:port" for IPv4, without port and brackets for port 0.
bool SockAddr_ToPeerText(const NetAddress& address, char* text, size_t size);

// The console line for a socket error code, or null for codes not named.
const char* Winsock_ErrorLine(int32_t code);
// Logs the line of the calling thread's last socket error, if named.
void Winsock_LogError();

// 2 when the machine reports a network connection, else 0.
int32_t Network_ConnectionStatus();
// WebSocket clients can be made on this platform.
bool Network_IsWebSocketAvailable();

// The IPv4-mapped IPv6 address of an IPv4 address (4 bytes) and a port in
// network order.
NetAddress Net_MappedIPv4(const uint8_t* ipv4, uint16_t port);
// A port as the address carries it (network order), and back.
uint16_t Net_PortToNetwork(int32_t port);
int32_t Net_PortFromNetwork(uint16_t port);
