#!/usr/bin/python3
# A WebSocket server peer for the client tests (python3-websockets): listens
# on 127.0.0.1 at a port the system picks, prints "listening PORT", plays one
# scenario with each client and prints a line for each thing it saw ("open
# <protocol> <user agent>", "recv text|binary <payload as hex>", "pong",
# "sent", "closed <code>"). With a certificate and key it speaks TLS. Loopback
# only; it ends itself after 20 seconds.
#   echo    every message is sent back with its type
#   big     each message is answered with 10000 bytes of binary
#   ping    after each message the server pings, waits for the pong, echoes
#   close   the first message is answered with a close (1000)
#   shapes  each message is answered with 10000 bytes of binary, then with
#           the message again in three fragments
#   reject  the upgrade is answered 403 with a two-line body
import asyncio
import http
import ssl
import sys

import websockets


def show(message):
    kind = "text" if isinstance(message, str) else "binary"
    data = message.encode() if isinstance(message, str) else message
    print("recv", kind, data.hex(), flush=True)


async def main(scenario, certificate, key):
    async def handler(ws, path=None):
        headers = ws.request_headers
        print("open", headers.get("Sec-WebSocket-Protocol", "-"), headers.get("User-Agent", "-"), flush=True)
        try:
            async for message in ws:
                show(message)
                if scenario == "close":
                    await ws.close(code=1000)
                    break
                if scenario == "big":
                    await ws.send(bytes(range(250)) * 40)
                    print("sent", flush=True)
                    continue
                if scenario == "shapes":
                    await ws.send(bytes(10000))
                    await ws.send(iter([message[:2], message[2:4], message[4:]]))
                    continue
                if scenario == "ping":
                    pong = await ws.ping(b"pp")
                    await asyncio.wait_for(pong, 5)
                    print("pong", flush=True)
                await ws.send(message)
        except websockets.ConnectionClosed:
            pass
        print("closed", ws.close_code, flush=True)

    def process_request(path, headers):
        if scenario == "reject":
            return (http.HTTPStatus.FORBIDDEN, [("Content-Type", "text/plain")], b"no entry\r\nfor you\n")
        return None

    context = None
    if certificate:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
    async with websockets.serve(handler, "127.0.0.1", 0, ssl=context, process_request=process_request,
                                ping_interval=None, compression=None, max_size=None) as server:
        print("listening", server.sockets[0].getsockname()[1], flush=True)
        await asyncio.sleep(20)


try:
    asyncio.run(main(sys.argv[1], sys.argv[2] if len(sys.argv) > 3 else None,
                     sys.argv[3] if len(sys.argv) > 3 else None))
except Exception as error:  # the test reads what happened from the lines
    print("error", type(error).__name__, error, flush=True)
