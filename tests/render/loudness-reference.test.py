#!/usr/bin/env python3
"""The renderer's loudness figures against ffmpeg's ebur128 filter as an independent reference.

Renders synthetic programme material (tones with slow level changes and noise, so that gating and
loudness range have work to do) through marvokin-render and checks, for the input and the output:
integrated loudness within 0.1 LU and true peak within 0.2 dB of ffmpeg's readings; and that
--match-loudness writes a file whose integrated loudness (by ffmpeg) equals the input's.

usage: loudness-reference.test.py MARVOKIN_RENDER [FFMPEG]
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

INTEGRATED_TOLERANCE_LU = 0.1
TRUE_PEAK_TOLERANCE_DB = 0.2

# Left and right: a bass and a mid tone whose levels swell and fade, a high tone that enters late,
# and a little noise. random(n) is ffmpeg's seeded generator, so every run gets the same file.
PROGRAMME = (
    "0.22*sin(2*PI*110*t)*(0.55+0.45*sin(2*PI*0.25*t))+0.12*sin(2*PI*3300*t)*gte(t\\,8)+0.05*(random(0)-0.5)"
    "|0.22*sin(2*PI*165*t)*(0.55+0.45*cos(2*PI*0.2*t))+0.1*sin(2*PI*5000*t)+0.05*(random(1)-0.5)"
)


def run(*args):
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(map(str, args))}\n{result.stderr}")
    return result.stdout


def make_programme(ffmpeg, path, sample_rate, seconds):
    run(ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
        "-i", f"aevalsrc={PROGRAMME}:s={sample_rate}:d={seconds}", "-c:a", "pcm_f32le", "-y", str(path))


def ffmpeg_loudness(ffmpeg, path, workdir):
    """Integrated loudness (LUFS) and true peak (dBTP) of a file, from the filter's last frame."""
    meta = Path(workdir) / "meta.txt"
    run(ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-i", str(path),
        "-af", f"ebur128=peak=true:metadata=1,ametadata=mode=print:file={meta}", "-f", "null", "-")
    text = meta.read_text()
    integrated = float(re.findall(r"lavfi\.r128\.I=(\S+)", text)[-1])
    peak = float(re.findall(r"lavfi\.r128\.true_peak=(\S+)", text)[-1])
    from math import log10
    return integrated, 20 * log10(peak)


def render_figures(stdout):
    """{'in': (LUFS, LU, dBTP), 'out': (...)} from the renderer's closing lines."""
    figures = {}
    for side in ("in", "out"):
        m = re.search(rf"loudness {side}:\s+(\S+) LUFS, range (\S+) LU, true peak (\S+) dBTP", stdout)
        if not m:
            sys.exit(f"no 'loudness {side}' line in the renderer's output:\n{stdout}")
        figures[side] = tuple(float(v) for v in m.groups())
    return figures


failures = []


def expect_near(what, got, reference, tolerance):
    ok = abs(got - reference) <= tolerance
    print(f"{'ok  ' if ok else 'FAIL'} {what}: {got:+.3f}, reference {reference:+.3f} (within {tolerance})")
    if not ok:
        failures.append(what)


def main():
    render = sys.argv[1]
    ffmpeg = sys.argv[2] if len(sys.argv) > 2 else "ffmpeg"

    cases = [
        # name, sample rate, renderer settings, match loudness
        ("hard 8x +18 dB", 48000, ["drive_db=18", "curve=Hard", "oversampling=8x", "threshold_steps=90"], False),
        ("default off +6 dB, -3 dB out", 44100, ["drive_db=6", "output_db=-3"], False),
        ("tanh 4x +9 dB, matched", 48000, ["drive_db=9", "curve=Tanh", "oversampling=4x"], True),
        ("hard off +18 dB, matched", 96000, ["drive_db=18", "curve=Hard", "threshold_steps=64"], True),
    ]

    with tempfile.TemporaryDirectory() as workdir:
        for name, rate, settings, match in cases:
            print(f"== {name} at {rate} Hz")
            source = Path(workdir) / f"in-{rate}.wav"
            if not source.exists():
                make_programme(ffmpeg, source, rate, 20)
            output = Path(workdir) / "out.wav"
            args = [render, str(source), str(output), "--force"]
            for s in settings:
                args += ["--set", s]
            if match:
                args.append("--match-loudness")
            figures = render_figures(run(*args))

            in_ref = ffmpeg_loudness(ffmpeg, source, workdir)
            out_ref = ffmpeg_loudness(ffmpeg, output, workdir)
            for side, ref in (("in", in_ref), ("out", out_ref)):
                expect_near(f"{name}: {side} integrated", figures[side][0], ref[0], INTEGRATED_TOLERANCE_LU)
                expect_near(f"{name}: {side} true peak", figures[side][2], ref[1], TRUE_PEAK_TOLERANCE_DB)
            if match:
                expect_near(f"{name}: matched output's integrated equals the input's", out_ref[0], in_ref[0],
                            INTEGRATED_TOLERANCE_LU)
            else:
                # The clipper changes the loudness, so the matching case above is not trivially true.
                if abs(out_ref[0] - in_ref[0]) < 0.5:
                    failures.append(f"{name}: the render should change the loudness")

    if failures:
        sys.exit(f"{len(failures)} failed: " + "; ".join(failures))
    print("all figures agree with the reference")


main()
