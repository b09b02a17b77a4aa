#!/usr/bin/env python3
"""Makes the starting inputs of the fuzz targets from real movies.

Usage: fuzz_seeds.py CORPUS_DIR OUT_DIR

Each target gets OUT_DIR/<target>/: whole small movies for `movie` and
`optimize` (behind one option-choice byte each), and for the decoder targets the
objects they read, behind the choice bytes each target expects (see the
comment at the top of tests/fuzz/<target>_fuzz.cpp).
"""
import hashlib
import lzma
import os
import struct
import sys
import zlib

MAX_MOVIE = 64 * 1024        # movie and optimize seeds
MAX_OBJECT = 256 * 1024      # decoder seeds
PER_TARGET = 400             # seeds kept per decoder target
OPTIMIZE_CHOICES = range(0, 6)  # the built-in presets and lossless mode


def body_of(data):
    """The uncompressed movie, or None."""
    sig = data[:3]
    if sig == b"FWS":
        return data
    try:
        if sig == b"CWS":
            return data[:8] + zlib.decompressobj().decompress(data[8:])
        if sig == b"ZWS" and len(data) > 17:
            props = data[12:17]
            header = props + struct.pack("<q", -1)
            dec = lzma.LZMADecompressor(format=lzma.FORMAT_ALONE)
            return data[:8] + dec.decompress(header + data[17:])
    except (zlib.error, lzma.LZMAError, EOFError):
        return None
    return None


def tags(movie, pos, end):
    """(code, body) of every tag from pos, sprites included."""
    while pos + 2 <= end:
        head, = struct.unpack_from("<H", movie, pos)
        pos += 2
        code, length = head >> 6, head & 0x3F
        if length == 0x3F:
            if pos + 4 > end:
                return
            length, = struct.unpack_from("<I", movie, pos)
            pos += 4
        if pos + length > end:
            return
        body = movie[pos:pos + length]
        pos += length
        yield code, body
        if code == 39 and len(body) >= 4:
            yield from tags(body, 4, len(body))
        if code == 0:
            return


def first_tag(movie):
    if len(movie) < 9:
        return None
    nbits = movie[8] >> 3
    return 8 + (5 + 4 * nbits + 7) // 8 + 4


def word(n):
    return struct.pack("<H", min(n, 0xFFFF))


class Seeds:
    def __init__(self, out):
        self.out = out
        self.count = {}

    def add(self, target, data, limit=PER_TARGET):
        if len(data) > (MAX_MOVIE + 8 if target in ("movie", "optimize") else MAX_OBJECT):
            return
        if self.count.get(target, 0) >= limit:
            return
        folder = os.path.join(self.out, target)
        os.makedirs(folder, exist_ok=True)
        name = hashlib.sha1(data).hexdigest()
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(data)
            self.count[target] = self.count.get(target, 0) + 1


def cut(path, seeds):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) <= MAX_MOVIE:
        seeds.add("movie", data, limit=10**6)
        choice = int(hashlib.sha1(data).hexdigest(), 16) % len(OPTIMIZE_CHOICES)
        seeds.add("optimize", bytes([OPTIMIZE_CHOICES[choice]]) + data, limit=10**6)
    if data[:3] == b"ZWS":
        seeds.add("lzma", data[4:])
    movie = body_of(data)
    if movie is None:
        return
    start = first_tag(movie)
    if start is None:
        return
    if len(movie) <= MAX_OBJECT and data[:3] != b"ZWS":
        packed = lzma.compress(movie[8:], format=lzma.FORMAT_ALONE)
        seeds.add("lzma", movie[4:8] + struct.pack("<I", len(packed) - 13) + packed[:5] + packed[13:], limit=40)
    tables = None
    stream_format = None
    stream_bits = 0
    stream_blocks = []
    video_frames = {}
    for code, body in tags(movie, start, len(movie)):
        if code == 8:
            tables = body
        elif code == 6 and tables is not None and len(body) > 2:
            seeds.add("jpeg", b"\x01" + word(len(tables)) + tables[:0xFFFF] + body[2:])
        elif code == 21 and body[2:6] == b"\x89PNG":
            seeds.add("png", body[2:])
        elif code == 21 and body[2:5] == b"GIF":
            seeds.add("gif", body[2:])
        elif code == 21 and len(body) > 2:
            seeds.add("jpeg", b"\x00" + body[2:])
        elif code in (35, 90) and len(body) > 6:
            offset, = struct.unpack_from("<I", body, 2)
            skip = 8 if code == 90 else 6
            image = body[skip:skip + offset]
            seeds.add("png" if image[:4] == b"\x89PNG" else "jpeg", image if image[:4] == b"\x89PNG" else b"\x02" + image)
        elif code in (20, 36):
            seeds.add("lossless", bytes([1 if code == 36 else 0]) + body)
        elif code == 14 and len(body) > 7:
            flags = body[2]
            fmt = flags >> 4
            bits = ((flags >> 2) & 3) | ((flags >> 1) & 1) << 2 | (flags & 1) << 3
            sound = body[7:]
            if fmt == 1:
                seeds.add("adpcm", bytes([flags & 1]) + sound)
            elif fmt == 2:
                seeds.add("mp3", bytes([bits]) + word(2) + word(len(sound)) + sound[:0xFFFF])
        elif code in (18, 45) and len(body) >= 4:
            flags = body[1]
            stream_format = flags >> 4
            stream_bits = ((flags >> 2) & 3) | ((flags >> 1) & 1) << 2 | (flags & 1) << 3
            stream_blocks = []
        elif code == 19 and stream_format in (1, 2) and len(stream_blocks) < 16:
            stream_blocks.append(body)
        elif code == 61 and len(body) > 4:
            frames = video_frames.setdefault(struct.unpack_from("<H", body)[0], [])
            if len(frames) < 8:
                frames.append(body[4:])
    if stream_format == 1 and stream_blocks:
        seeds.add("adpcm", bytes([stream_bits >> 3]) + stream_blocks[0])
    if stream_format == 2 and stream_blocks:
        seeds.add("mp3", bytes([stream_bits]) + word(4) + b"".join(word(len(b)) + b for b in stream_blocks))
    for frames in video_frames.values():
        seeds.add("spark", b"".join(word(len(f)) + f[:0xFFFF] for f in frames))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    corpus, out = sys.argv[1], sys.argv[2]
    seeds = Seeds(out)
    for root, _, files in os.walk(corpus):
        for name in sorted(files):
            if name.lower().endswith(".swf"):
                cut(os.path.join(root, name), seeds)
    # Movies with GIF images are rare: a one-pixel GIF with a transparent index too.
    seeds.add("gif", bytes.fromhex("47494638396101000100800000000000ffffff21f904"
                                   "01000000002c00000000010001000002024401003b"))
    for target in ("movie", "optimize", "jpeg", "lossless", "png", "gif", "adpcm", "mp3", "spark", "lzma"):
        os.makedirs(os.path.join(out, target), exist_ok=True)
        print(f"{target}: {seeds.count.get(target, 0)} seeds")


if __name__ == "__main__":
    main()
