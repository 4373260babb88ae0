#!/usr/bin/env python3
"""The true-peak ceiling and the renderer's true-peak limit against ffmpeg's reading.

1. The ceiling ("true_peak" on): sweeps, noise, a clipped mix, tone bursts and tones near Nyquist
   at 44.1, 48 and 96 kHz, through every curve and factor, driven gently and hard: the output's
   true peak stays at most 0.1 dB above the guard's ceiling (threshold 96: -2.5 dBFS for Hard,
   full scale for the soft curves) by ffmpeg's ebur128 filter and by the renderer's own libebur128
   figures. The renders go several files at a time (--out-dir).
2. --true-peak: the file written measures at most the limit by ffmpeg, with and without
   --match-loudness, also where it starts and ends at full level, and stays lined up with its
   input.
3. Several inputs at once: one line per file, one error line per bad file, the others written.

usage: true-peak.test.py MARVOKIN_RENDER [FFMPEG]
"""
import math
import re
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

CEILING_TOLERANCE_DB = 0.1
HARD_CEILING_DB = 20 * math.log10(96 / 128)

failures = []


def run(*args, check=True):
    result = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    if check and result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(map(str, args))}\n{result.stderr}")
    return result


def synthesise(ffmpeg, path, expression, rate, seconds=1.5, fades=True):
    """A stereo 32-bit float WAV from an ffmpeg source filter (an aevalsrc expression or a filter),
    faded in and out over 5 ms as a file of programme begins and ends: ffmpeg reads a file that
    starts or stops at full level as if mirrored there, which peaks where the signal never does."""
    source = expression if expression.startswith("anoisesrc") else f"aevalsrc={expression}:s={rate}:d={seconds}"
    if source.startswith("anoisesrc"):
        source += f":r={rate}:d={seconds}"
    filters = "aformat=channel_layouts=stereo"
    if fades:
        filters += f",afade=t=in:d=0.005,afade=t=out:st={seconds - 0.005}:d=0.005"
    run(ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", source,
        "-af", filters, "-c:a", "pcm_f32le", "-y", path)


def signals(rate):
    nyquist = rate / 2
    return {
        "sweep": "0.7*sin(2*PI*20*1.5/log(1000)*(pow(1000\\,t/1.5)-1))",
        "noise": "anoisesrc=color=white:amplitude=0.7:seed=3",
        "mix": "0.3*(random(0)-0.5)+0.6*exp(-mod(t\\,0.5)/0.09)*sin(2*PI*(45*mod(t\\,0.5)"
               "+3.6*(1-exp(-mod(t\\,0.5)/0.03))))+0.1*sin(2*PI*9000*t)+0.08*sin(2*PI*15000*t)",
        "bursts": "0.7*lt(mod(t\\,0.05)\\,0.005)*sin(2*PI*(3000+6000*mod(floor(t/0.05)\\,3))*t)",
        "near-nyquist": f"0.7*(0.75+0.25*sin(2*PI*3*t))*sin(2*PI*{0.45 * nyquist * 2}*t+0.2)",
    }


def ffmpeg_true_peak(ffmpeg, path, workdir):
    meta = Path(workdir) / "meta.txt"
    run(ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-i", path,
        "-af", f"ebur128=peak=true:metadata=1,ametadata=mode=print:file={meta}", "-f", "null", "-")
    peak = float(re.findall(r"lavfi\.r128\.true_peak=(\S+)", meta.read_text())[-1])
    return 20 * math.log10(peak) if peak > 0 else -math.inf


def expect(what, ok, detail):
    print(f"{'ok  ' if ok else 'FAIL'} {what}: {detail}")
    if not ok:
        failures.append(what)


def read_wav(path):
    """Samples of a 32-bit float WAV, channels interleaved."""
    data = Path(path).read_bytes()
    at = data.index(b"data") + 8
    return struct.unpack(f"<{(len(data) - at) // 4}f", data[at:at + (len(data) - at) // 4 * 4])


def ceiling_table(render, ffmpeg, workdir):
    for rate in (44100, 48000, 96000):
        inputs = []
        for name, expression in signals(rate).items():
            path = Path(workdir) / f"{name}-{rate}.wav"
            synthesise(ffmpeg, path, expression, rate)
            inputs.append(path)
        for curve in ("Default", "Hard", "Tanh"):
            for factor in ("Off", "4x", "8x"):
                for drive in (4, 12):
                    out = Path(workdir) / f"out-{rate}-{curve}-{factor}-{drive}"
                    result = run(render, "--out-dir", out, *inputs, "--force", "--set", f"drive_db={drive}",
                                 "--set", f"curve={curve}", "--set", f"oversampling={factor}",
                                 "--set", "threshold_steps=96", "--set", "true_peak=on")
                    lines = {m.group(1): float(m.group(2)) for m in
                             re.finditer(r"\] (\S+)\.wav -> .*?-> (\S+) dBTP", result.stdout)}
                    limit = HARD_CEILING_DB if curve == "Hard" else 0.0
                    for path in inputs:
                        name = f"{path.stem}, {curve}, {factor}, +{drive} dB"
                        measured = ffmpeg_true_peak(ffmpeg, out / path.name, workdir)
                        own = lines.get(path.stem, math.inf)
                        expect(name, measured <= limit + CEILING_TOLERANCE_DB and own <= limit + CEILING_TOLERANCE_DB,
                               f"ffmpeg {measured:+.3f}, libebur128 {own:+.3f}, ceiling {limit:+.2f} dBTP")


def limit_cases(render, ffmpeg, workdir):
    for rate in (44100, 48000, 96000):
        source = Path(workdir) / f"mix-{rate}.wav"
        # No fades: the limit must hold where a file starts and ends at full level too.
        synthesise(ffmpeg, source, signals(rate)["mix"], rate, seconds=4, fades=False)
        # Matched to the input's loudness the render peaks lower: a lower limit, so that it works there too.
        for extra, limit in (([], -1.0), (["--match-loudness"], -10.0)):
            output = Path(workdir) / f"limited-{rate}.wav"
            result = run(render, source, output, "--force", "--set", "drive_db=12", "--set", "curve=Tanh",
                         "--true-peak", str(limit), *extra)
            measured = ffmpeg_true_peak(ffmpeg, output, workdir)
            expect(f"--true-peak {limit} {' '.join(extra)} at {rate} Hz", measured <= limit,
                   f"ffmpeg {measured:+.3f} dBTP")
            line = re.search(rf"true peak limited to {limit:.1f} dBTP: before (\S+) dBTP", result.stdout)
            expect(f"the limit worked at {rate} Hz {' '.join(extra)}", line is not None and float(line.group(1)) > limit,
                   result.stdout.strip().splitlines()[-1])
            # Lined up: the limited file against the same render without the limit.
            plain = Path(workdir) / f"plain-{rate}.wav"
            run(render, source, plain, "--force", "--set", "drive_db=12", "--set", "curve=Tanh", *extra)
            a, b = read_wav(output), read_wav(plain)
            lag = max(range(-8, 9), key=lambda k: sum(a[i] * b[i + k] for i in range(20000, 40000, 2)))
            expect(f"limited output lined up at {rate} Hz", len(a) == len(b) and lag == 0, f"lag {lag}")


def several_files(render, ffmpeg, workdir):
    good = Path(workdir) / "mix-48000.wav"
    bad = Path(workdir) / "bad.wav"
    bad.write_text("not audio")
    out = Path(workdir) / "several"
    result = run(render, "--out-dir", out, good, bad, Path(workdir) / "missing.wav", "--set", "drive_db=6",
                 "--true-peak", "-1.0", check=False)
    errors = [l for l in result.stderr.splitlines() if "error:" in l]
    expect("several files: exit status", result.returncode == 1, str(result.returncode))
    expect("several files: one line for the good file", len(re.findall(r"^\[\d/3\] mix-48000\.wav", result.stdout, re.M)) == 1,
           result.stdout.strip())
    expect("several files: one error line per bad file", len(errors) == 2, "; ".join(errors))
    expect("several files: the good one written", (out / "mix-48000.wav").exists(), str(list(out.iterdir())))


def main():
    render = sys.argv[1]
    ffmpeg = sys.argv[2] if len(sys.argv) > 2 else "ffmpeg"
    with tempfile.TemporaryDirectory() as workdir:
        ceiling_table(render, ffmpeg, workdir)
        limit_cases(render, ffmpeg, workdir)
        several_files(render, ffmpeg, workdir)
    if failures:
        sys.exit(f"{len(failures)} failed: " + "; ".join(failures))
    print("every true peak within its limit")


main()
