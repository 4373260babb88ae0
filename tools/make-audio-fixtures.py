#!/usr/bin/env python3
"""Writes the audio-file fixtures of the renderer's hostile-input test into tests/data/audio/.

Each is a small WAV, AIFF or FLAC file written byte by byte: three good ones, and ones whose
header is absurd or claims more audio than the file holds. They also seed the fuzzing of audio
reading (tests/fuzz). The fixtures are committed; run this again only to change them:

    tools/make-audio-fixtures.py [output-folder]

The FLAC files hold frames of verbatim (uncompressed) subframes, the simplest a decoder reads.
"""

import math
import struct
import sys
from pathlib import Path

RATE = 48000


def tone(frames, channels, bits):
    """A quiet sine per channel, as signed integers of `bits` bits, frame by frame."""
    scale = (1 << (bits - 1)) - 1
    return [[round(0.25 * scale * math.sin(0.05 * (c + 1) * i)) for c in range(channels)] for i in range(frames)]


def pcm(samples, bits, byte_order):
    fmt = {8: "b", 16: "h", 32: "i"}[bits]
    if bits == 8 and byte_order == "<":  # WAV's 8-bit samples are unsigned
        return bytes((s + 128) & 0xFF for frame in samples for s in frame)
    return b"".join(struct.pack(byte_order + fmt, s) for frame in samples for s in frame)


# WAV ------------------------------------------------------------------------------------------


def chunk(kind, data, size=None, order="<"):
    size = len(data) if size is None else size
    return kind + struct.pack(order + "I", size) + data + (b"\0" if len(data) % 2 else b"")


def wav_fmt(channels, rate, bits, format_tag=1):
    block = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", format_tag, channels, rate, rate * block & 0xFFFFFFFF, block & 0xFFFF, bits))


def wav(chunks, riff_size=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if riff_size is None else riff_size) + body


def good_wav(channels=2, rate=RATE, bits=16, frames=480):
    return wav([wav_fmt(channels, rate, bits), chunk(b"data", pcm(tone(frames, channels, bits), bits, "<"))])


# AIFF -----------------------------------------------------------------------------------------


def extended(value):
    """An 80-bit IEEE 754 extended-precision number, as AIFF stores its sample rate."""
    if value == 0:
        return bytes(10)
    exponent = math.floor(math.log2(value))
    mantissa = int(value * 2 ** (63 - exponent))
    return struct.pack(">HQ", 16383 + exponent, mantissa)


def aiff(channels, frames, bits, rate, sound, ssnd_size=None, extra=b""):
    comm = chunk(b"COMM", struct.pack(">hIh", channels, frames, bits) + extended(rate), order=">")
    data = struct.pack(">II", 0, 0) + sound
    ssnd = chunk(b"SSND", data, None if ssnd_size is None else ssnd_size, order=">")
    body = b"AIFF" + comm + ssnd + extra
    return b"FORM" + struct.pack(">I", len(body)) + body


# FLAC -----------------------------------------------------------------------------------------


def crc(data, poly, width):
    top, mask, value = 1 << (width - 1), (1 << width) - 1, 0
    for byte in data:
        value ^= byte << (width - 8)
        for _ in range(8):
            value = ((value << 1) ^ poly if value & top else value << 1) & mask
    return value


def flac_frame(index, samples, bits):
    """One frame of fixed block size (frame number `index`), channels independent, each channel
    a verbatim subframe; the sample rate and size come from the stream info."""
    channels, block = len(samples[0]), len(samples)
    header = bytes([0xFF, 0xF8, 0x70, (channels - 1) << 4, index]) + struct.pack(">H", block - 1)
    header += bytes([crc(header, 0x07, 8)])
    body = b"".join(bytes([0x02]) + pcm([[frame[c]] for frame in samples], bits, ">") for c in range(channels))
    frame = header + body
    return frame + struct.pack(">H", crc(frame, 0x8005, 16))


def flac(channels, bits, samples, block=4096, total=None, rate=RATE):
    total = len(samples) if total is None else total
    info = struct.pack(">HH", block, block) + bytes(6)  # frame sizes unknown
    info += (((rate << 44) | ((channels - 1) << 41) | ((bits - 1) << 36) | total)).to_bytes(8, "big")
    info += bytes(16)  # no MD5 signature
    out = b"fLaC" + bytes([0x80]) + len(info).to_bytes(3, "big") + info
    for index, start in enumerate(range(0, len(samples), block)):
        out += flac_frame(index, samples[start : start + block], bits)
    return out


# The fixtures ---------------------------------------------------------------------------------


def fixtures():
    stereo = tone(480, 2, 16)
    # A WAV of 64 bytes whose data chunk claims 2^29 stereo frames (over three hours at 48 kHz).
    claims_hours = wav([wav_fmt(2, RATE, 16), chunk(b"data", pcm(stereo[:5], 16, "<"), size=(1 << 29) * 4)],
                       riff_size=36 + (1 << 29) * 4)
    assert len(claims_hours) == 64
    cut_flac = flac(2, 16, tone(4096 * 10, 2, 16))
    return {
        "good.wav": good_wav(),
        "good.aif": aiff(2, 480, 16, RATE, pcm(stereo, 16, ">")),
        # A good AIFF with a category chunk ("cate") whose last tag is cut short: JUCE's reader of
        # the chunk reads past the end of its copy of it.
        "good-with-cate.aif": aiff(2, 480, 16, RATE, pcm(stereo, 16, ">"),
                                   extra=chunk(b"cate", bytes(4) + b"Ab", order=">")),
        "good.flac": flac(2, 16, stereo, block=192),
        "claims-hours.wav": claims_hours,
        "claims-hours.aif": aiff(2, 1 << 29, 16, RATE, pcm(stereo[:5], 16, ">"), ssnd_size=8 + (1 << 29) * 4),
        "claims-hours.flac": flac(2, 16, stereo[:16], block=16, total=1 << 29),
        # A WAV cut short after a tenth of its data, and a FLAC after three of its ten frames.
        "cut-data.wav": good_wav(frames=4800)[: 44 + 480 * 4],
        "cut-data.flac": cut_flac[: len(cut_flac) * 3 // 10],
        "zero-channels.wav": wav([wav_fmt(0, RATE, 16), chunk(b"data", bytes(64))]),
        "zero-rate.wav": good_wav(rate=0),
        "rate-10mhz.wav": good_wav(rate=10_000_000),
        "zero-rate.aif": aiff(2, 480, 16, 0, pcm(stereo, 16, ">")),
        "rate-1mhz.flac": flac(2, 16, stereo, block=192, rate=1_000_000),
        "cut-header.wav": good_wav()[:30],
        "too-many-channels.wav": good_wav(channels=2000, bits=32, frames=2),
        # 65282 channels, which JUCE's reader takes for -254 (a signed 16-bit number) made unsigned.
        "65282-channels.wav": good_wav(channels=65282, frames=0),
        "12-bit.wav": wav([wav_fmt(2, RATE, 12), chunk(b"data", bytes(480 * 3))]),
        # Chunks that claim far more than the file holds: JUCE's readers allocate what a "cue "
        # or "INST" chunk claims (4 GiB here, for a file of a few dozen bytes) and loop on an
        # "adtl" list that runs past the end.
        "cue-claims-4gib.wav": wav([wav_fmt(2, RATE, 16), chunk(b"cue ", bytes(8), size=0xFFFFFFF0)]),
        "inst-claims-4gib.aif": aiff(2, 480, 16, RATE, b"")[:12]
        + chunk(b"INST", bytes(8), size=0xFFFFFFF0, order=">"),
        "adtl-runs-past-the-end.wav": wav([wav_fmt(2, RATE, 16), chunk(b"LIST", b"adtl" + bytes(4), size=64)]),
        # The same chunks starting before the end that the form's own size gives, and ending past
        # it: the readers take every chunk that starts before that end.
        "inst-at-the-form-end.aif": b"FORM" + struct.pack(">I", 10) + b"AIFF"
        + chunk(b"INST", bytes(8), size=0xFFFFFFF0, order=">"),
        "cue-at-the-form-end.wav": wav([chunk(b"cue ", bytes(8), size=0xFFFFFFF0)], riff_size=10),
        # WAVE_FORMAT_EXTENSIBLE with 300 channels, two of them in the speaker mask: JUCE's reader
        # names the other 298 with values its channel type has no room for.
        "extensible-300-channels.wav": wav([chunk(b"fmt ", struct.pack("<HHIIHHHHI", 0xFFFE, 300, RATE, RATE * 600,
                                                                        600, 16, 22, 16, 0x3)
                                                  + bytes.fromhex("0100000000001000800000aa00389b71")),
                                            chunk(b"data", bytes(600))]),
        # An RF64 file whose "ds64" chunk claims an audio size near 2^63 bytes.
        "rf64-claims-exabytes.wav": b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE"
        + chunk(b"ds64", struct.pack("<QQQI", 0xFFFFFFFF, (1 << 63) - 16, 1 << 61, 0))
        + wav_fmt(2, RATE, 16) + chunk(b"data", pcm(stereo[:5], 16, "<"), size=0xFFFFFFFF),
    }


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "tests/data/audio"
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in fixtures().items():
        (folder / name).write_bytes(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
