#!/usr/bin/env python3
"""Prints the README's true-peak table: a mix rendered as a new user would, with the true-peak
ceiling off and on, read by ffmpeg's ebur128 filter (peak=true) and by the renderer (libebur128).

The mix: 10 seconds at 48 kHz of pink noise, a kick every half second and tones at 9 and 15 kHz,
made with ffmpeg. Every render: threshold 96 (-2.5 dBFS), guard on.

Usage: python3 tools/true-peak-table.py build/tools/marvokin-render [ffmpeg]
"""
import math
import re
import subprocess
import sys
import tempfile
from pathlib import Path

SETTINGS = [  # drive (dB), factor, curve
    (12, "8x", "Hard"),
    (4, "8x", "Hard"),
    (12, "Off", "Hard"),
    (12, "Off", "Tanh"),
    (12, "8x", "Tanh"),
]
MIX = ("0.6*exp(-mod(t\\,0.5)/0.09)*sin(2*PI*(45*mod(t\\,0.5)+3.6*(1-exp(-mod(t\\,0.5)/0.03))))"
       "+0.1*sin(2*PI*9000*t)+0.08*sin(2*PI*15000*t)")


def run(*args):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, check=True)


def ffmpeg_peaks(ffmpeg, path, work):
    """(sample peak dBFS, true peak dBTP) by ffmpeg."""
    meta = Path(work) / "meta.txt"
    out = run(ffmpeg, "-nostdin", "-hide_banner", "-i", path, "-af",
              "astats=measure_overall=Peak_level:measure_perchannel=none,"
              f"ebur128=peak=true:metadata=1,ametadata=mode=print:file={meta}", "-f", "null", "-").stderr
    sample = float(re.findall(r"Peak level dB: (\S+)", out)[-1])
    true = 20 * math.log10(float(re.findall(r"lavfi\.r128\.true_peak=(\S+)", meta.read_text())[-1]))
    return sample, true


def db(v, decimals):
    text = f"{v:+.{decimals}f}"
    return ("0." + "0" * decimals) if float(text) == 0 else text.replace("-", "\u2212")


def main():
    render = sys.argv[1]
    ffmpeg = sys.argv[2] if len(sys.argv) > 2 else "ffmpeg"
    with tempfile.TemporaryDirectory() as work:
        mix = Path(work) / "mix.wav"
        run(ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
            "-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.3:d=10:r=48000:seed=7",
            "-f", "lavfi", "-i", f"aevalsrc={MIX}:s=48000:d=10",
            "-filter_complex", "[0][1]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo",
            "-c:a", "pcm_f32le", mix)
        print("| drive | factor | curve | true peak | sample peak | true peak (ffmpeg) | true peak (libebur128) |")
        print("|---|---|---|---|---|---|---|")
        for drive, factor, curve in SETTINGS:
            for true_peak in ("off", "on"):
                out = Path(work) / "out.wav"
                text = run(render, mix, out, "--force", "--set", f"drive_db={drive}", "--set", f"oversampling={factor}",
                           "--set", f"curve={curve}", "--set", "threshold_steps=96", "--set", "guard=on",
                           "--set", f"true_peak={true_peak}").stdout
                own = float(re.search(r"loudness out:.*true peak (\S+) dBTP", text).group(1))
                sample, true = ffmpeg_peaks(ffmpeg, out, work)
                print(f"| +{drive} dB | {factor} | {curve} | {true_peak} | {db(sample, 1)} dBFS | {db(true, 2)} dBTP "
                      f"| {db(own, 2)} dBTP |")


main()
