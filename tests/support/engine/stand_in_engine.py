#!/usr/bin/env python3
"""A stand-in for the AI engine program, for end-to-end tests of the built programs.

It speaks the engine's line protocol: "--config" and a JSON text as arguments, one JSON request
per line on standard input, one JSON event per line on standard output, and it ends when its
input ends. An upscale request gets a picture four times the input's size (nearest neighbour);
a drawing gets a plain picture of the size asked for.

VD_STAND_IN_MODE picks how it behaves:
  ready   (the default) works as above;
  die     exits at once with status 3, before reading anything;
  orphan  starts a child of its own that keeps standard output open, then exits with status 3;
  silent  reads its requests and never answers.
VD_STAND_IN_PIDS, when set, names a file to which "engine PID" and "child PID" lines are added.
"""
import json
import os
import struct
import subprocess
import sys
import zlib


def note(kind, pid):
    path = os.environ.get("VD_STAND_IN_PIDS")
    if path:
        with open(path, "a") as f:
            f.write(f"{kind} {pid}\n")


def say(event):
    sys.stdout.write(json.dumps(event, separators=(",", ":")) + "\n")
    sys.stdout.flush()


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or interlace or channels is None:
        raise ValueError("unsupported PNG")
    raw, stride, rows, prev = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b, c = prev[x], prev[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, colour, channels, rows


def write_png(path, width, height, colour, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def upscale(request):
    width, height, colour, channels, rows = read_png(request["init"])
    say({"ev": "work", "p": 0.5})
    bigger = []
    for row in rows:
        wide = b"".join(row[x * channels:(x + 1) * channels] * 4 for x in range(width))
        bigger.extend([wide] * 4)
    write_png(request["out"], width * 4, height * 4, colour, bigger)
    say({"ev": "done", "id": request.get("id")})


def draw(request):
    width, height = int(request.get("w", 768)), int(request.get("h", 768))
    say({"ev": "start"})
    for i in range(1, 5):
        say({"ev": "step", "i": i, "n": 4})
    write_png(request["out"], width, height, 2, [b"\x20\x60\xa0" * width] * height)
    say({"ev": "done", "id": request.get("id")})


def main():
    note("engine", os.getpid())
    mode = os.environ.get("VD_STAND_IN_MODE", "ready")
    if mode == "die":
        sys.exit(3)
    if mode == "orphan":
        child = subprocess.Popen([sys.executable, "-c", "import time\ntime.sleep(3600)"], stdin=subprocess.DEVNULL)
        note("child", child.pid)
        os._exit(3)
    config = json.loads(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[1] == "--config" else {}
    if mode == "ready" and "diffusion_model" in config:
        say({"ev": "ready", "ms": 1})
    for line in sys.stdin:
        if mode == "silent":
            continue
        try:
            request = json.loads(line)
        except ValueError:
            continue
        if not isinstance(request, dict) or request.get("op") == "cancel":
            continue
        try:
            upscale(request) if request.get("op") == "upscale" else draw(request)
        except (OSError, ValueError, KeyError) as error:
            say({"ev": "error", "id": request.get("id"), "msg": str(error)})


if __name__ == "__main__":
    main()
