#!/usr/bin/env python3
"""Throughput of mardo-decode --kiss-tcp with the recording on.

A local server pushes the data frames of samples/sample.kss (beacons of all
eight satellites and other frames), repeated to FRAMES frames, as fast as the
socket takes them, then closes. The time runs from the accepted connection to
the decoder's exit, so it includes the CSV rows and the recording.

    bench/kiss_tcp_bench.py [MARDO_DECODE] [FRAMES]
"""
import os
import socket
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
decoder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build", "bin", "mardo-decode")
frames = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000

sample = open(os.path.join(top, "samples", "sample.kss"), "rb").read()
pieces = sample.split(b"\xc0")[1:-1]
data_frames = [p for p in pieces if p and p[0] != 9]
one_round = b"".join(b"\xc0" + p for p in data_frames)
rounds = frames // len(data_frames)
stream = one_round * rounds + b"\xc0"
sent_frames = rounds * len(data_frames)

with tempfile.TemporaryDirectory() as folder:
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    address = "127.0.0.1:%d" % server.getsockname()[1]
    process = subprocess.Popen(
        [decoder, "--kiss-tcp", address, "--csv", os.path.join(folder, "live.csv"),
         "--record", os.path.join(folder, "live.kss")],
        stderr=subprocess.PIPE)
    client, _ = server.accept()
    start = time.perf_counter()
    client.sendall(stream)
    client.close()
    _, err = process.communicate()
    seconds = time.perf_counter() - start
    recorded = os.path.getsize(os.path.join(folder, "live.kss"))

print(err.decode().strip())
print("%d frames (%.1f MB) in %.2f s: %.0f frames/s, recording %.1f MB"
      % (sent_frames, len(stream) / 1e6, seconds, sent_frames / seconds, recorded / 1e6))
sys.exit(process.returncode)
