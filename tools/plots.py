#!/usr/bin/env python3
"""Draws the README's plots from real renders of the plug-in.

Every plot starts from test signals written here as 32-bit float WAV files, run through
marvokin-render (the plug-in's own processor, offline, latency already removed), read back and
measured with numpy:

  transfer-curves.png       output against input of a slow ramp, three curves, two ceilings
  oversampling-spectrum.png spectrum of a hard-clipped 5 kHz sine at factors Off, 4x and 8x
  mono-low-response.png     what the mono-low stage leaves of the side (L-R) signal, and the mid

Usage: python3 tools/plots.py --renderer build/tools/marvokin-render [--out docs]
It prints the key figures of each plot.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

SAMPLE_RATE = 48000

# The editor's colours.
BG = "#12100e"
TEXT = "#ece7de"
ACCENT = "#00fddc"
ACCENT_2 = "#00d2c4"


def over_background(alpha):
    """The text colour at `alpha` over the background, as an opaque colour (matplotlib's grid
    and legend settings replace a colour's own alpha)."""
    mix = [round(int(BG[i:i + 2], 16) * (1 - alpha) + int(TEXT[i:i + 2], 16) * alpha) for i in (1, 3, 5)]
    return "#" + "".join(f"{c:02x}" for c in mix)


# The editor's dimmed text, faint text and hairlines.
DIM = over_background(0x73 / 255)
FAINT = over_background(0x3D / 255)
HAIRLINE = over_background(0x24 / 255)

FIG_SIZE = (9.0, 5.0)  # inches; 900 x 500 pixels at DPI
DPI = 100

CURVES = ("Default", "Hard", "Tanh")
WAVE_FORMAT_IEEE_FLOAT = 3
WAVE_FORMAT_EXTENSIBLE = 0xFFFE


# ---- WAV files -----------------------------------------------------------------------------

def write_wav(path, channels):
    """Writes a 32-bit float WAV; `channels` is a list of equal-length 1-D arrays. Levels above
    full scale are kept, which 16-bit files could not do."""
    data = np.stack([np.asarray(c, dtype="<f4") for c in channels], axis=1).tobytes()
    num_channels = len(channels)
    fmt = struct.pack("<HHIIHH", WAVE_FORMAT_IEEE_FLOAT, num_channels, SAMPLE_RATE,
                      SAMPLE_RATE * 4 * num_channels, 4 * num_channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    """Reads the renderer's 32-bit float WAV; returns (sample rate, array of shape [channels, n])."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        tag, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)  # chunks are padded to even sizes
    if fmt is None or data is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, num_channels, rate, _, _, bits = fmt
    if tag not in (WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_EXTENSIBLE) or bits != 32:
        raise ValueError(f"{path}: expected 32-bit float samples, got format {tag:#x}, {bits} bits")
    samples = np.frombuffer(data, dtype="<f4").astype(np.float64)
    return rate, samples.reshape(-1, num_channels).T


class Renderer:
    """Runs marvokin-render on signals, in a scratch folder."""

    def __init__(self, program, folder):
        self.program = program
        self.folder = folder
        self.count = 0

    def __call__(self, channels, **settings):
        self.count += 1
        source = os.path.join(self.folder, f"in-{self.count}.wav")
        result = os.path.join(self.folder, f"out-{self.count}.wav")
        write_wav(source, channels)
        args = [self.program, source, result, "--force"]
        for key, value in settings.items():
            args += ["--set", f"{key}={value}"]
        run = subprocess.run(args, capture_output=True, text=True)
        if run.returncode != 0 or run.stderr.strip():
            sys.exit(f"plots: {' '.join(args)} failed:\n{run.stderr.strip()}")
        rate, out = read_wav(result)
        if rate != SAMPLE_RATE or out.shape != (len(channels), len(channels[0])):
            sys.exit(f"plots: unexpected output from {' '.join(args)}: {rate} Hz, {out.shape}")
        return out


# ---- Look ----------------------------------------------------------------------------------

def apply_theme():
    plt.rcParams.update({
        "figure.facecolor": BG,
        "axes.facecolor": BG,
        "savefig.facecolor": BG,
        "axes.edgecolor": FAINT,
        "axes.labelcolor": TEXT,
        "axes.titlecolor": TEXT,
        "axes.titlesize": 11,
        "axes.labelsize": 10,
        "axes.grid": True,
        "grid.color": HAIRLINE,
        "grid.linewidth": 0.8,
        "xtick.color": DIM,
        "ytick.color": DIM,
        "xtick.labelcolor": TEXT,
        "ytick.labelcolor": TEXT,
        "xtick.labelsize": 9,
        "ytick.labelsize": 9,
        "text.color": TEXT,
        "legend.facecolor": BG,
        "legend.edgecolor": HAIRLINE,
        "legend.fontsize": 9,
        "legend.labelcolor": TEXT,
        "font.size": 10,
        "axes.unicode_minus": True,  # U+2212 on the axes, as the editor writes negatives
    })


def figure(rows=1, cols=1, **kwargs):
    return plt.subplots(rows, cols, figsize=FIG_SIZE, dpi=DPI, **kwargs)


def save(fig, folder, name):
    path = os.path.join(folder, name)
    fig.savefig(path, dpi=DPI)
    plt.close(fig)
    print(f"wrote {path}")


def minus(text):
    return text.replace("-", "\u2212")


# ---- 1. Transfer curves --------------------------------------------------------------------

def curve_formula(curve, x, ceiling):
    """The three transfer curves, for checking the renders."""
    a = np.abs(x)
    sign = np.where(x < 0, -1.0, 1.0)
    knee = 1.0 - ceiling
    over = np.maximum(a - ceiling, 0.0) / knee
    if curve == "Hard":
        return np.clip(x, -ceiling, ceiling)
    if curve == "Default":
        bent = sign * (1.0 - knee * np.exp(-over))
    else:
        bent = sign * (ceiling + knee * np.tanh(over))
    return np.where(a <= ceiling, x, bent)


def transfer_curves(render, out_folder):
    steps_list = (64, 110)
    ramp = np.linspace(-2.2, 2.2, 8801)  # 0.0005 per sample; at factor Off each sample stands alone
    styles = {"Default": (ACCENT, "-", 2.2), "Hard": (TEXT, "-", 1.4), "Tanh": (ACCENT_2, (0, (5, 3)), 2.0)}

    fig, axes = figure(1, 2, sharey=True)
    worst = 0.0
    for ax, steps in zip(axes, steps_list):
        ceiling = steps / 128.0
        ax.plot(ramp, ramp, color=FAINT, lw=1.0, ls=":", label="no clipping")
        for level in (-ceiling, ceiling):
            ax.axhline(level, color=DIM, lw=0.8, ls="--")
        for curve in CURVES:
            out = render([ramp], curve=curve, threshold_steps=steps, drive_db=0, oversampling="Off")[0]
            worst = max(worst, float(np.max(np.abs(out - curve_formula(curve, ramp, ceiling)))))
            color, style, width = styles[curve]
            ax.plot(ramp, out, color=color, ls=style, lw=width, label=curve)
        ax.set_title(f"threshold {steps} steps (ceiling {ceiling:.3f})")
        ax.set_xlim(-2.2, 2.2)
        ax.set_ylim(-1.15, 1.15)
        ax.set_xticks(np.arange(-2, 2.01, 1))
        ax.set_xlabel("input (full scale = 1)")
        ax.text(2.1, ceiling - 0.04, "ceiling", color=DIM, fontsize=8, ha="right", va="top")
    axes[0].set_ylabel("output (full scale = 1)")
    axes[0].legend(loc="lower right")
    fig.suptitle("Transfer curves, measured at factor Off, drive 0 dB", color=TEXT, fontsize=12)
    fig.tight_layout()
    save(fig, out_folder, "transfer-curves.png")
    print(f"  transfer curves: largest difference from the formulas {worst:.2e}")


# ---- 2. Oversampling spectrum --------------------------------------------------------------

def blackman_harris(n):
    k = np.arange(n) * 2.0 * np.pi / n  # periodic, for spectral analysis
    return 0.35875 - 0.48829 * np.cos(k) + 0.14128 * np.cos(2 * k) - 0.01168 * np.cos(3 * k)


def spectrum_db(signal):
    """Amplitude spectrum in dBFS (a full-scale sine reads 0 dB) and the bin frequencies."""
    window = blackman_harris(len(signal))
    magnitude = np.abs(np.fft.rfft(signal * window)) * 2.0 / np.sum(window)
    freqs = np.fft.rfftfreq(len(signal), 1.0 / SAMPLE_RATE)
    return freqs, 20.0 * np.log10(np.maximum(magnitude, 1e-12))


def oversampling_spectrum(render, out_folder):
    tone = 5000.0
    fft_size = 1 << 16  # 1.37 s, 0.73 Hz bins
    settle = SAMPLE_RATE // 2  # skip the first half second
    t = np.arange(settle + fft_size) / SAMPLE_RATE
    sine = np.sin(2.0 * np.pi * tone * t)  # 0 dBFS
    harmonics = [h * tone for h in range(1, 40, 2) if h * tone < SAMPLE_RATE / 2]  # 5 and 15 kHz

    factors = ("Off", "4x", "8x")
    colors = {"Off": TEXT, "4x": ACCENT_2, "8x": ACCENT}
    fig, axes = plt.subplots(3, 1, figsize=(9.0, 6.0), dpi=DPI, sharex=True)
    figures = {}
    for ax, factor in zip(axes, factors):
        out = render([sine], curve="Hard", threshold_steps=64, drive_db=12, oversampling=factor)[0]
        freqs, level = spectrum_db(out[settle:])
        # Everything that is not a harmonic of the tone is an alias folded back from above 24 kHz.
        alias = np.ones_like(freqs, dtype=bool)
        for h in harmonics:
            alias &= np.abs(freqs - h) > 20.0
        alias &= freqs > 20.0
        audible = alias & (freqs <= 20000.0)
        worst_audible = float(np.max(level[audible]))
        worst_any = float(np.max(level[alias]))
        where = float(freqs[alias][np.argmax(level[alias])])
        figures[factor] = (worst_audible, worst_any, where,
                           [float(np.max(level[np.abs(freqs - h) <= 20.0])) for h in harmonics])

        # The loudest bin of each group, so that no narrow peak is lost between the pixels.
        group = 16
        usable = len(level) // group * group
        peaks = level[:usable].reshape(-1, group).max(axis=1)
        ax.plot(freqs[:usable:group] / 1000.0, peaks, color=colors[factor], lw=0.9)
        ax.axhline(worst_audible, color=DIM, lw=0.8, ls="--")
        ax.text(0.995, 0.93,
                minus(f"factor {factor}: largest alias below 20 kHz {worst_audible:.0f} dBFS, "
                      f"at {where / 1000:.0f} kHz {worst_any:.0f} dBFS"),
                transform=ax.transAxes, ha="right", va="top", fontsize=9, color=colors[factor],
                bbox=dict(facecolor=BG, edgecolor="none", pad=1.5))
        ax.set_ylim(-160, 25)
        ax.set_yticks([-150, -100, -50, 0])
        ax.set_xlim(0, 24)
        ax.set_ylabel("dBFS")
    for h, name in zip(harmonics, ("tone", "3rd harmonic")):
        for ax in axes:
            ax.text(h / 1000 + 0.2, -12, name, fontsize=8, color=DIM, ha="left", va="center")
    axes[-1].set_xlabel("frequency (kHz), sample rate 48 kHz")
    fig.suptitle("Hard curve, 5 kHz sine at 0 dBFS, drive +12 dB, threshold 64: "
                 "aliases at each oversampling factor", color=TEXT, fontsize=11)
    fig.tight_layout()
    save(fig, out_folder, "oversampling-spectrum.png")
    for factor in factors:
        audible, anywhere, where, tones = figures[factor]
        print(minus(f"  factor {factor}: 5 and 15 kHz at {tones[0]:.1f} and {tones[1]:.1f} dBFS; "
                    f"largest alias below 20 kHz {audible:.1f} dBFS, "
                    f"largest anywhere {anywhere:.1f} dBFS at {where / 1000:.2f} kHz"))


# ---- 3. Mono-low response ------------------------------------------------------------------

def periodic_noise(period, repeats, rms, rng):
    """Noise with a flat spectrum and random phases that repeats every `period` samples."""
    spectrum = np.exp(2j * np.pi * rng.random(period // 2 + 1))
    spectrum[0] = spectrum[-1] = 0.0
    cycle = np.fft.irfft(spectrum, period)
    return np.tile(cycle * rms / np.std(cycle), repeats)


def transfer_db(source, result, period):
    """Magnitude of result/source over the last period. The earlier periods let the filters
    settle, so the last one is the input's exact circular response: no window, no averaging."""
    x = np.fft.rfft(source[-period:])
    y = np.fft.rfft(result[-period:])
    freqs = np.fft.rfftfreq(period, 1.0 / SAMPLE_RATE)
    ratio = np.abs(y[1:-1]) / np.abs(x[1:-1])  # leave out DC and Nyquist, which carry nothing
    return freqs[1:-1], 20.0 * np.log10(np.maximum(ratio, 1e-12))


def mono_low_response(render, out_folder):
    settings = (0.25, 0.5, 0.75, 1.0)
    period = 1 << 16  # 1.37 s, 0.73 Hz bins
    # Peaks stay well below the widest ceiling, so the clipper never acts and the chain is linear.
    noise = periodic_noise(period, 3, 0.08, np.random.default_rng(7))
    common = dict(threshold_steps=127, drive_db=0, oversampling="Off")
    styles = ((ACCENT_2, (0, (2, 2))), (ACCENT_2, "-"), (ACCENT, (0, (6, 2))), (ACCENT, "-"))

    fig, ax = figure()
    mid_spread = 0.0
    peak = float(np.max(np.abs(noise)))
    side_at = {}
    for value, (color, style) in zip(settings, styles):
        crossover = 20.0 * 20.0 ** value
        # Opposite polarity: all side, no mid. Whatever is left of it in L-R was not folded.
        left, right = render([noise, -noise], mono_low=value, **common)
        freqs, side = transfer_db(noise, (left - right) / 2.0, period)
        # Same signal in both channels: all mid, which the crossover must pass at full level.
        left, right = render([noise, noise], mono_low=value, **common)
        _, mid = transfer_db(noise, (left + right) / 2.0, period)
        shown = (freqs >= 10.0) & (freqs <= 20000.0)
        mid_spread = max(mid_spread, float(np.max(np.abs(mid[shown]))))
        ax.semilogx(freqs[shown], mid[shown], color=DIM, lw=1.0)
        ax.semilogx(freqs[shown], side[shown], color=color, ls=style, lw=1.8,
                    label=f"mono_low {value:.2f}: {crossover:.0f} Hz")
        side_at[value] = (crossover, np.interp(crossover, freqs, side),
                          np.interp(crossover / 2.0, freqs, side), np.interp(crossover * 2.0, freqs, side))
    ax.axhline(-6.02, color=FAINT, lw=0.8, ls=":")
    ax.text(11.0, -5.0, minus("-6 dB at the crossover"), color=DIM, fontsize=8)
    ax.text(11.0, 1.2, "mid (L+R), every setting: flat", color=DIM, fontsize=8)
    ax.set_xlim(10.0, 20000.0)
    ax.set_ylim(-60.0, 6.0)
    ax.set_xticks([10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000])
    ax.set_xticklabels(["10", "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"])
    ax.set_xlabel("frequency (Hz)")
    ax.set_ylabel("level of the side (L\u2212R) signal (dB)")
    ax.set_title("Mono-low: the side (L\u2212R) signal that is left; below the crossover the bass "
                 "is folded to mono", fontsize=11)
    ax.legend(loc="lower right")
    fig.tight_layout()
    save(fig, out_folder, "mono-low-response.png")
    print(f"  periodic noise, peak {peak:.2f}")
    print(f"  mid (L+R) within {mid_spread:.1e} dB of flat from 10 Hz to 20 kHz")
    for value, (crossover, at, half, double) in side_at.items():
        print(minus(f"  mono_low {value:.2f} ({crossover:.1f} Hz): side {at:.2f} dB at the crossover, "
                    f"{half:.1f} dB an octave below, {double:.2f} dB an octave above"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--renderer", required=True, help="path of marvokin-render")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "docs"),
                        help="folder for the PNG files (default: docs)")
    args = parser.parse_args()

    apply_theme()
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="marvokin-plots-") as scratch:
        render = Renderer(os.path.abspath(args.renderer), scratch)
        transfer_curves(render, args.out)
        oversampling_spectrum(render, args.out)
        mono_low_response(render, args.out)


if __name__ == "__main__":
    main()
