#!/usr/bin/env python3
"""The renderer on audio files from anywhere (tests/data/audio, made by tools/make-audio-fixtures.py).

Good WAV, AIFF and FLAC files render every frame. A file whose header is absurd (no channels, a
sample rate of 0 or in the megahertz, more channels than the renderer handles, samples of a size it
cannot read, a header cut short or with chunks that claim more than the file holds) or claims more
audio than the file holds gets one error line, a non-zero exit status and no output file, at once:
never hours of silence padded in, never a hang, never memory taken for what a header claims.

usage: hostile-audio.test.py MARVOKIN_RENDER FIXTURE_FOLDER
"""
import resource
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# Each renders in well under a second; this much only on a very loaded machine.
TIMEOUT_S = 60

# fixture: (frames of the output, or None when the renderer must refuse it; text of the error)
CASES = {
    "good.wav": (480, None),
    "good.aif": (480, None),
    "good.flac": (480, None),
    "good-with-cate.aif": (480, None),
    "claims-hours.wav": (None, "is damaged"),
    "claims-hours.aif": (None, "is damaged"),
    "claims-hours.flac": (None, "is damaged"),
    "cut-data.wav": (None, "is damaged"),
    "cut-data.flac": (None, "is damaged"),
    "zero-channels.wav": (None, "cannot read"),
    "zero-rate.wav": (None, "cannot read"),
    "zero-rate.aif": (None, "cannot read"),
    "rate-10mhz.wav": (None, "sample rate of 10000000 Hz"),
    "rate-1mhz.flac": (None, "sample rate of 1000000 Hz"),
    "cut-header.wav": (None, "is damaged: its header is cut short"),
    "too-many-channels.wav": (None, "2000 channels; the renderer reads at most"),
    "65282-channels.wav": (None, "channels; the renderer reads at most"),
    "extensible-300-channels.wav": (None, "300 channels; the renderer reads at most 64"),
    "12-bit.wav": (None, "12-bit samples"),
    "cue-claims-4gib.wav": (None, "is damaged: its header is cut short"),
    "inst-claims-4gib.aif": (None, "is damaged: its header is cut short"),
    "adtl-runs-past-the-end.wav": (None, "is damaged: its header is cut short"),
    "inst-at-the-form-end.aif": (None, "is damaged: its header is cut short"),
    "cue-at-the-form-end.wav": (None, "is damaged: its header is cut short"),
    "rf64-claims-exabytes.wav": (None, "is damaged: its header claims"),
}

# The renderer needs far less memory than this for any of these files; a reader that takes what a
# header claims (gigabytes) fails inside it.
ADDRESS_SPACE_BYTES = 512 << 20


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_BYTES, ADDRESS_SPACE_BYTES))


def frames_of(wav):
    """Frames of a WAV file as the renderer writes it (32-bit float)."""
    data = wav.read_bytes()
    chunks, at = {}, 12
    while at + 8 <= len(data):
        kind, size = data[at : at + 4], struct.unpack_from("<I", data, at + 4)[0]
        chunks[kind] = (at + 8, size)
        at += 8 + size + (size & 1)
    if b"fmt " not in chunks or b"data" not in chunks:
        return None
    channels = struct.unpack_from("<H", data, chunks[b"fmt "][0] + 2)[0]
    return chunks[b"data"][1] // (4 * channels)


def main():
    renderer, fixtures = sys.argv[1], Path(sys.argv[2])
    missing = set(CASES) - {p.name for p in fixtures.iterdir()}
    if missing:
        sys.exit(f"fixtures missing from {fixtures}: {sorted(missing)}")

    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name, (frames, message) in CASES.items():
            out = Path(work) / (name + ".out.wav")
            start = time.monotonic()
            try:
                result = subprocess.run([renderer, str(fixtures / name), str(out)], capture_output=True, text=True,
                                        timeout=TIMEOUT_S, preexec_fn=limit_address_space)
            except subprocess.TimeoutExpired:
                failures.append(f"{name}: still running after {TIMEOUT_S} s")
                continue
            took = time.monotonic() - start
            said = (result.stdout + result.stderr).strip()
            if frames is not None:
                if result.returncode != 0 or frames_of(out) != frames:
                    failures.append(f"{name}: status {result.returncode}, {frames_of(out) if out.exists() else 'no'}"
                                    f" frames written, {frames} expected: {said}")
                continue
            lines = said.splitlines()
            if result.returncode == 0 or len(lines) != 1 or message not in said or "error:" not in said:
                failures.append(f"{name}: status {result.returncode}, expected one error line with '{message}',"
                                f" got {len(lines)} lines in {took:.1f} s: {said[:400]}")
            if out.exists():
                failures.append(f"{name}: an output file was written")

    for failure in failures:
        print("FAILED", failure)
    print(f"{len(CASES) - len({f.split(':')[0] for f in failures})} of {len(CASES)} files handled as expected")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
