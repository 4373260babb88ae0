#!/usr/bin/env python3
"""Writes the state-chunk fixtures of the state tests into tests/data/state/.

A chunk is "VC2!", the text's length as a 32-bit little-endian number, the single-line XML text
and a zero byte. The fixtures are committed; run this again only to change them:

    tools/make-state-fixtures.py [output-folder]

fresh.bin must stay byte for byte what a new instance saves (a test checks that), so it also
pins down the layout. The damaged ones are cut or broken copies of project.bin.
"""

import struct
import sys
from pathlib import Path

HEADER = '<?xml version="1.0" encoding="UTF-8"?> '
MAGIC = b"VC2!"

# A new instance: one child per parameter in ascending order of ID, values as the framework
# writes them.
FRESH = [
    ("bypass", "0.0"), ("curve", "0.0"), ("delta", "0.0"), ("drive_db", "0.0"), ("guard", "0.0"), ("mix", "100.0"),
    ("mono_low", "0.0"), ("output_db", "0.0"), ("oversampling", "0.0"), ("side_drive_db", "0.0"),
    ("stereo_mode", "0.0"), ("threshold_steps", "100.0"), ("true_peak", "0.0"),
]

# A project a user saved with a version that had nine parameters (no guard yet): every value
# away from its default, and the editor 900 pixels wide.
PROJECT = [
    ("bypass", "0.0"), ("curve", "1.0"), ("delta", "0.0"), ("drive_db", "6.5"), ("mix", "80.0"),
    ("mono_low", "0.25"), ("output_db", "-2.0"), ("oversampling", "2.0"), ("threshold_steps", "90.0"),
]


# The session a user leaves in a project (editor width, output link, the preset last applied, the
# A/B slots, each slot's JSON holding its name, its preset's values and its settings), in the order
# and text forms the plug-in writes them; a new instance's parameters.
SLOT_A_VALUES = [
    ("drive_db", "6.5"), ("threshold_steps", "90.0"), ("curve", "1.0"), ("oversampling", "2.0"), ("output_db", "-2.0"),
    ("mono_low", "0.25"), ("mix", "80.0"), ("delta", "0.0"), ("bypass", "0.0"), ("guard", "0.0"),
]
SLOT_B_VALUES = [("drive_db", "3.0")] + SLOT_A_VALUES[1:]
SLOT_A_PRESET = [("drive_db", "6.0"), ("threshold_steps", "84.0"), ("curve", "0.0"), ("mix", "100.0")]
SLOT_B_PRESET = [("drive_db", "3.0"), ("output_db", "-1.5"), ("mono_low", "0.5")]
SESSION = [
    ("editorWidth", "900"),
    ("outputLink", "1"),
    ("presetName", "Crème & <bus>"),
    ("presetValues", None),  # SLOT_B_PRESET
    ("abShown", "B"),
    ("abSlotA", None),
    ("abSlotB", None),
]
# Forms no version writes (a hand-edited project): each reads as the session test says, and is
# kept as it is until its own value changes.
OTHER_FORMS = [
    ("editorWidth", "0900px"),
    ("outputLink", "yes"),
    ("presetName", ""),
    ("presetValues", "not JSON"),
    ("abShown", "b"),
    ("abSlotA", '{"name":"no values","values":{}}'),
    ("abSlotB", '{"preset":[1],"values":{"drive_db":3}}'),
]


def json_values(pairs):
    return "{" + ",".join(f'"{pid}":{value}' for pid, value in pairs) + "}"


def json_slot(name, preset, values):
    return f'{{"name":"{name}","preset":{json_values(preset)},"values":{json_values(values)}}}'


def session_properties():
    texts = {
        "presetValues": json_values(SLOT_B_PRESET),
        "abSlotA": json_slot("808 & co", SLOT_A_PRESET, SLOT_A_VALUES),
        "abSlotB": json_slot("Crème & <bus>", SLOT_B_PRESET, SLOT_B_VALUES),
    }
    return [(name, texts.get(name, value)) for name, value in SESSION]


def attribute(value):
    """An attribute's value as the plug-in's XML writer escapes it."""
    out = []
    for ch in value:
        if ch in '"&<>':
            out.append({'"': "&quot;", "&": "&amp;", "<": "&lt;", ">": "&gt;"}[ch])
        elif ord(ch) < 32 or ord(ch) > 126:
            out.append(f"&#{ord(ch)};")
        else:
            out.append(ch)
    return "".join(out)


def attributes(pairs):
    return "".join(f' {name}="{attribute(value)}"' for name, value in pairs)


def params(pairs, extra=None):
    extra = extra or {}
    out = []
    for pid, value in pairs:
        attrs = f'id="{pid}"' if value is None else f'id="{pid}" value="{value}"'
        out.append(f"<PARAM {attrs}{extra.get(pid, '')}/>")
    return "".join(out)


def text(body, root="PARAMETERS", attrs=""):
    return f"{HEADER}<{root}{attrs}>{body}</{root}>"


def chunk(xml, length=None, terminator=b"\0"):
    data = xml if isinstance(xml, bytes) else xml.encode("utf-8")
    return MAGIC + struct.pack("<i", len(data) if length is None else length) + data + terminator


def fixtures():
    project_text = text(params(PROJECT), attrs=' editorWidth="900"')
    project = chunk(project_text)
    middle = 8 + len(project_text) // 2

    yield "fresh.bin", chunk(text(params(FRESH)))
    yield "project.bin", project
    yield "session.bin", chunk(text(params(FRESH), attrs=attributes(session_properties())))
    yield "session-other-forms.bin", chunk(text(params(FRESH), attrs=attributes(OTHER_FORMS)))
    # The project saved by the version with ten parameters (the guard on, no true-peak ceiling yet).
    yield "ten-parameters.bin", chunk(text(params(sorted(PROJECT + [("guard", "1.0")])), attrs=' editorWidth="900"'))

    # Readable, with defects inside the tree.
    yield "older-without-mono-low.bin", chunk(
        text(params([p for p in PROJECT if p[0] != "mono_low"]), attrs=' editorWidth="900"'))
    yield "drive-only.bin", chunk(text(params([("drive_db", "6.0")])))
    yield "unknown-child-and-attribute.bin", chunk(text(
        params(PROJECT, extra={"mix": ' locked="1"'})
        + '<PARAM id="warmth" value="3"/><MIDI_MAP cc="7" target="drive_db"/>',
        attrs=' editorWidth="900" theme="dark"'))
    yield "unicode-attribute.bin", chunk(text(params(PROJECT), attrs=' editorWidth="900" title="Crème ✓ 𝄞"'))
    yield "other-root.bin", chunk(text(params(PROJECT), root="MARVOKIN_STATE", attrs=' editorWidth="900"'))
    yield "out-of-range.bin", chunk(text(params([
        ("drive_db", "99"), ("threshold_steps", "0"), ("curve", "7"), ("oversampling", "-1"),
        ("output_db", "-100"), ("mono_low", "2"), ("mix", "-5"), ("delta", "0.7")])))
    yield "missing-value.bin", chunk(text(params([("drive_db", None), ("threshold_steps", None), ("mix", None)])))
    yield "not-a-number.bin", chunk(text(params([
        ("drive_db", "abc"), ("output_db", "-3.5 dB"), ("mix", "nan"), ("threshold_steps", "inf"),
        ("mono_low", "")])))
    yield "length-beyond-data.bin", chunk(project_text, length=len(project_text) + 1000, terminator=b"")

    # Valid text that this program never writes but another writer (or a person) might: each must
    # read as the project.
    yield "no-declaration.bin", chunk(project_text[len(HEADER):])
    yield "line-breaks.bin", chunk(
        '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<PARAMETERS editorWidth="900">\r\n'
        + "".join(f'  <PARAM id="{pid}" value="{value}"/>\r\n' for pid, value in PROJECT[:5])
        + "".join(f'\t<PARAM id="{pid}" value="{value}" />\n' for pid, value in PROJECT[5:])
        + "</PARAMETERS>\n")
    yield "comments.bin", chunk(text(
        "<!-- mixing -->" + params(PROJECT[:4]) + "<!-- the rest -->" + params(PROJECT[4:]),
        attrs=' editorWidth="900"').replace(HEADER, HEADER + "<!-- saved by hand --> ") + "<!-- end -->")
    yield "attribute-order.bin", chunk(text(
        "".join(f'<PARAM value="{value}" id="{pid}"/>' for pid, value in PROJECT), attrs=' editorWidth="900"'))
    yield "single-quotes.bin", chunk(text(params(PROJECT), attrs=" editorWidth='900'").replace('"', "'")
                                     .replace("version='1.0' encoding='UTF-8'", 'version="1.0" encoding="UTF-8"'))
    yield "references.bin", chunk(text(
        params(PROJECT).replace('value="6.5"', 'value="&#54;&#x2e;5"'),
        attrs=' editorWidth="9&#48;0" title="rock &amp; roll&#10;&#x41;&lt;&quot;&apos;&gt;"'))
    yield "number-forms.bin", chunk(text(params([
        ("bypass", "0"), ("curve", "1."), ("delta", "-0"), ("drive_db", "6.5e0"), ("mix", "8E1"),
        ("mono_low", ".25"), ("output_db", " -2.000"), ("oversampling", "+2"), ("threshold_steps", "90.0e+00")]),
        attrs=' editorWidth="900"'))
    # Numbers whose exponent has more digits than any integer holds: too large reads as the end of
    # the range in its direction, too small as zero.
    yield "long-exponent.bin", chunk(text(params([("drive_db", "6.0333333333333333e+30833333333333333333333")])))
    # The parameter tree reads every child that names a parameter, in order; the last one counts.
    yield "repeated-child-long-exponent.bin", chunk(text(params([
        ("drive_db", "6.0333333333333333e+30833333333333333333333"), ("drive_db", "3.5")])))
    yield "long-numbers.bin", chunk(text(params([
        ("output_db", "-6e-30833333333333333333333"), ("mix", "-1e99999999999999999999999999"),
        ("threshold_steps", "0." + "0" * 400 + "1e+800"), ("mono_low", "1" * 400 + "e-50")])))

    # Unreadable: each must leave the state as it was.
    yield "short.bin", MAGIC + struct.pack("<i", 0)
    yield "bad-magic.bin", b"VC3!" + project[4:]
    yield "zero-length.bin", project[:4] + struct.pack("<i", 0) + project[8:]
    yield "negative-length.bin", project[:4] + struct.pack("<i", -16) + project[8:]
    yield "empty-text.bin", project[:8] + b"\0" + project[9:]
    yield "not-xml.bin", chunk("this is not a state")
    yield "truncated.bin", project[:middle]
    yield "zeroed-block.bin", project[:middle] + b"\0" * 32 + project[middle + 32:]
    yield "damaged-tag.bin", project.replace(b'"/><PARAM id="mix"', b'"/<PARAM id="mix"', 1)
    # A cut-off multi-byte UTF-8 sequence at the very end, with a length that reaches past it.
    # An element that repeats an attribute: not well-formed, though the parser reads it.
    yield "repeated-attribute.bin", chunk(text(params(PROJECT, extra={"mix": ' id="drive_db"'})))
    # A processing instruction inside an element, followed by text: the parser would loop forever.
    yield "instruction-in-element.bin", chunk(text(params(PROJECT) + "<?note?>text"))
    # A character reference cut off at the very end: the parser would step past the end.
    yield "reference-at-end.bin", chunk(HEADER + '<PARAMETERS><PARAM id="drive_db" value="1.0"/>&#x')
    # Text ending in a lead byte that announces two more bytes: the parser would step past the end.
    yield "invalid-utf8.bin", chunk(
        (HEADER + '<PARAMETERS><PARAM id="drive_db" value="1.0"/>x').encode() + b"\xe1\x01")
    # A two-byte lead followed by another lead instead of a continuation byte, inside an attribute.
    yield "bad-continuation.bin", chunk(project_text.replace('editorWidth="900"', 'editorWidth="9\xd9\xd900"').encode("latin-1"))
    yield "cut-utf8.bin", chunk(HEADER + '<PARAMETERS editorWidth="9', length=0x7FFFFFFF, terminator=b"\xf0")


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "tests/data/state"
    out.mkdir(parents=True, exist_ok=True)
    for name, data in fixtures():
        (out / name).write_bytes(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
