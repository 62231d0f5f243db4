#!/usr/bin/env python3
"""One machine's flood on the server's doors: N game connections that only do the handshake and
N HTTP requests that never finish their headers, all from one address, each opened again as soon
as the server closes it, for a number of seconds. Prints what it held and how often it was shut.
Usage: door_flood.py --tcp PORT --http PORT [-n 5000] [--seconds 30] [--from 127.0.0.1]"""
import argparse
import asyncio
import resource
import struct
import time


def handshake_packet():
    def key(name):
        return struct.pack(">H", len(name)) + name.encode()

    def utf(text):
        return b"\x08" + struct.pack(">H", len(text)) + text.encode()

    params = b"\x12" + struct.pack(">H", 2) + key("api") + utf("1.8.6") + key("cl") + utf("door-flood")
    root = b"\x12" + struct.pack(">H", 3) + key("c") + b"\x02\x00" + key("a") + b"\x03\x00\x00" + key("p") + params
    return b"\x80" + struct.pack(">H", len(root)) + root


HALF_REQUEST = b"GET /qmv.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n"


async def hold(kind, port, payload, source, end, stats):
    while time.monotonic() < end:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
        except OSError:
            stats[kind + " connect failed"] += 1
            await asyncio.sleep(0.05)
            continue
        stats[kind + " opened"] += 1
        try:
            writer.write(payload)
            stats[kind + " held now"] += 1
            while time.monotonic() < end:
                try:
                    data = await asyncio.wait_for(reader.read(4096), timeout=max(0.01, end - time.monotonic()))
                except asyncio.TimeoutError:
                    break
                if not data:
                    stats[kind + " closed by the server"] += 1
                    break
        except OSError:
            stats[kind + " closed by the server"] += 1
        finally:
            stats[kind + " held now"] -= 1
            writer.close()
        await asyncio.sleep(0.01)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tcp", type=int, required=True)
    parser.add_argument("--http", type=int, required=True)
    parser.add_argument("-n", type=int, default=5000)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--from", dest="source", default="127.0.0.1")
    o = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    stats = {k: 0 for k in (f"{kind} {what}" for kind in ("game", "http")
                            for what in ("opened", "held now", "closed by the server", "connect failed"))}
    end = time.monotonic() + o.seconds
    tasks = [hold("game", o.tcp, handshake_packet(), o.source, end, stats) for _ in range(o.n)]
    tasks += [hold("http", o.http, HALF_REQUEST, o.source, end, stats) for _ in range(o.n)]

    async def report():
        while time.monotonic() < end:
            await asyncio.sleep(2)
            print("flood: " + ", ".join(f"{k} {v}" for k, v in stats.items()), flush=True)

    await asyncio.gather(report(), *tasks)


asyncio.run(main())
