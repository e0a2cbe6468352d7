#!/usr/bin/python3
# A WebSocket client peer for the server tests (python3-websockets): connects
# to ws://127.0.0.1:PORT/, plays one scenario and prints a line for each
# thing it saw ("open", "recv text|binary <payload as hex>", "pong <hex>",
# "closed"), then exits. Loopback only; every wait is bounded.
import asyncio
import sys

import websockets


def show(message):
    kind = "text" if isinstance(message, str) else "binary"
    data = message.encode() if isinstance(message, str) else message
    print("recv", kind, data.hex(), flush=True)


async def main(port, scenario):
    uri = "ws://127.0.0.1:%d/" % port
    async with websockets.connect(uri, open_timeout=5, close_timeout=0.5, ping_interval=None,
                                  compression=None, max_size=None) as ws:
        print("open", flush=True)
        if scenario == "text":
            await ws.send("hello")
        elif scenario == "fragments":
            await ws.send(iter([b"ab", b"cd", b"ef"]))
        elif scenario == "ping":
            await ws.send(b"one")
            pong = await ws.ping(b"pp")
            await asyncio.wait_for(pong, 5)
            print("pong", b"pp".hex(), flush=True)
            await ws.send(b"two")
        elif scenario == "oversize":
            await asyncio.sleep(0.3)
            await ws.send(iter([b"0123456789", b"0123456789"]))
            await ws.send(b"small")
        elif scenario == "echo":
            await ws.send("ping from the client")
            show(await asyncio.wait_for(ws.recv(), 5))
        await asyncio.sleep(0.3)
        await ws.close(code=1001)
    print("closed", flush=True)


try:
    asyncio.run(main(int(sys.argv[1]), sys.argv[2]))
except Exception as error:  # the test reads what happened from the lines
    print("error", type(error).__name__, flush=True)
