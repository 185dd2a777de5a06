#!/usr/bin/env python3
"""Writes Resources/Demo/demo.mid: held chords under a short melody, 120 bpm, 4/4."""
import struct
import sys

TICKS = 480  # per quarter note


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def track(events):
    """events: (tick, bytes) pairs; returns an MTrk chunk with an end-of-track event."""
    data = b""
    last = 0
    for tick, message in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        data += var_len(tick - last) + message
        last = tick
    data += var_len(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def note(events, start_beat, beats, pitch, velocity):
    on = int(start_beat * TICKS)
    off = int((start_beat + beats) * TICKS)
    events.append((on, bytes([0x90, pitch, velocity])))
    events.append((off, bytes([0x80, pitch, 0])))


conductor = [(0, b"\xff\x51\x03" + (500000).to_bytes(3, "big")), (0, b"\xff\x58\x04\x04\x02\x18\x08")]

music = []
chords = [(0, [48, 55, 60, 64]), (4, [45, 52, 57, 60]), (8, [41, 48, 53, 57]), (12, [43, 50, 55, 59])]
for start, pitches in chords:
    for p in pitches:
        note(music, start, 3.75, p, 48)

melody = [(0, 1, 72), (1, 1, 74), (2, 2, 76), (4, 1, 76), (5, 1, 74), (6, 2, 72),
          (8, 1.5, 69), (9.5, 0.5, 72), (10, 2, 77), (12, 1, 74), (13, 1, 71), (14, 1.75, 67)]
for start, beats, p in melody:
    note(music, start, beats, p, 96)

header = b"MThd" + struct.pack(">IHHH", 6, 1, 2, TICKS)
out = sys.argv[1] if len(sys.argv) > 1 else "Resources/Demo/demo.mid"
with open(out, "wb") as f:
    f.write(header + track(conductor) + track(music))
