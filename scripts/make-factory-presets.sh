#!/usr/bin/env bash
# Remakes Resources/Presets/*.parl from the table below: each line is "Name|ID=VALUE ...", the
# settings that differ from the defaults. The files are written by parlotron-render --save-preset,
# so they are exactly what the plug-in saves. Check the result with the factory-preset test:
#   build/tests/parlotron-tests --gtest_filter='FactoryPresets.*'
set -euo pipefail
cd "$(dirname "$0")/.."
render="${1:-build/tools/render/parlotron-render}"

rm -f Resources/Presets/*.parl
mkdir -p Resources/Presets
while IFS='|' read -r name settings; do
    [[ -z "$name" || "$name" == \#* ]] && continue
    args=()
    for setting in $settings; do
        args+=(--set "$setting")
    done
    "$render" "${args[@]}" --save-preset "Resources/Presets/$name.parl" >/dev/null
done <<'TABLE'
Funk Talkbox Lead|waveShape=0.9 legato=1 glideSpeed=20 colorMix=0.6 colorType=1 colorDrive=0.35 colorTone=0.65 compressMix=1 compressThreshold=-20 compressAttack=5 compressRelease=120 compressGain=-7.5 spaceMix=0.15 spaceType=0 spaceTail=0.8 eqMix=1 eqGain=5 eqBellFreq=1200
Robot Voice|waveShape=0.6 legato=1 gateThreshold=-40 micPos=0 colorMix=0.6 colorType=2 colorDrive=0.4 colorTone=0.9 compressMix=1 compressThreshold=-24 compressAttack=2 compressGain=-7.2 spaceMix=0.1 spaceType=0 spaceTail=0.4 spaceWidth=0.2 formant=4
Choir Pad|unison=3 waveShape=0.35 character=0.4 micPos=0.5 eqMix=1 eqGain=-4 eqBellFreq=3000 compressMix=1 compressThreshold=-26 compressAttack=30 compressRelease=400 compressGain=-2.8 spaceMix=0.45 spaceType=1 spaceTail=4 spaceWidth=1 spaceGain=-6
Bright Lead|waveShape=0.85 legato=1 eqMix=1 eqGain=8 eqBellFreq=3500 colorMix=0.4 colorType=1 colorDrive=0.2 colorTone=1 compressMix=1 compressThreshold=-22 compressAttack=3 compressGain=-10.7 spaceMix=0.2 spaceType=2 spaceTail=1.2
Dark Bass Box|waveShape=0.8 legato=1 pitch=-12 eqMix=1 eqGain=6 eqBellFreq=180 colorMix=1 colorType=0 colorDrive=0.3 colorTone=0.05 colorGain=-8 compressMix=1 compressThreshold=-20 compressGain=-7
Octave Up Sparkle|waveShape=0.3 pitch=12 eqMix=1 eqGain=4 eqBellFreq=5000 compressMix=1 compressThreshold=-24 compressAttack=2 compressGain=-7.2 spaceMix=0.3 spaceType=2 spaceTail=1.5 spaceWidth=0.9
Formant Giant|waveShape=0.9 pitch=-5 formant=-7 legato=1 compressMix=1 compressThreshold=-24 compressAttack=5 compressGain=-5.3 spaceMix=0.3 spaceType=1 spaceTail=2.5 spaceGain=-6
Lo-Fi Tape|waveShape=0.55 micPos=0.4 eqMix=1 eqGain=8 eqBellFreq=1200 colorMix=1 colorType=0 colorDrive=0.8 colorTone=0.15 colorGain=-8 compressMix=1 compressThreshold=-20 compressGain=-8.9
Big Hall Ballad|waveShape=0.3 glideSpeed=40 micPos=0.7 compressMix=1 compressThreshold=-24 compressAttack=20 compressRelease=300 compressGain=-2.5 spaceMix=0.5 spaceType=1 spaceTail=4.5 spaceWidth=1 spaceGain=-8
Plate Vocal|waveShape=0.6 eqMix=1 eqGain=5 eqBellFreq=2500 compressMix=1 compressThreshold=-24 compressAttack=5 compressGain=-11.4 spaceMix=0.45 spaceType=2 spaceTail=1.8 spaceWidth=0.8 spaceGain=-6
Whisper Sibilance|waveShape=0.1 micPos=1 eqMix=1 eqGain=10 eqBellFreq=7000 compressMix=1 compressThreshold=-24 compressGain=-10.1 spaceMix=0.2 spaceType=2 spaceTail=1
Transistor Fuzz Lead|waveShape=0.95 legato=1 colorMix=1 colorType=2 colorDrive=0.9 colorTone=0.6 colorGain=-5.9 compressMix=0.5 compressThreshold=-18 spaceMix=0.15 spaceType=0 spaceTail=0.6 compressGain=0
Glide Lead|waveShape=0.4 legato=1 glideSpeed=180 compressMix=1 compressThreshold=-24 compressAttack=5 compressGain=-8.5 spaceMix=0.2 spaceType=2 spaceTail=1.2 pitchBend=12
Legato Mono Synth|waveShape=0.6 legato=1 colorMix=0.4 colorType=0 colorDrive=0.2 colorTone=0.8 compressMix=1 compressThreshold=-18 compressGain=-9.6 spaceMix=0.1 spaceType=0 spaceTail=0.5
Vowel Morph|waveShape=0.6 character=1 compressMix=1 compressThreshold=-30 compressAttack=2 compressGain=-9.6 spaceMix=0.2 spaceType=0
Chipmunk Chorus|waveShape=0.35 pitch=7 formant=6 compressMix=1 compressThreshold=-24 compressGain=-6.8 spaceMix=0.25 spaceType=2 spaceTail=1.2
Deep Space Drone|waveShape=0.85 pitch=-24 formant=-12 compressMix=1 compressThreshold=-24 compressGain=-2.1 spaceMix=0.6 spaceType=1 spaceTail=5 spaceWidth=1 spaceGain=-8
Tube Warmth|waveShape=0.55 colorMix=1 colorType=1 colorDrive=0.6 colorTone=0.25 colorGain=-7.9 compressMix=0.6 compressThreshold=-20 compressGain=0
Radio Voice|waveShape=0.65 eqMix=1 eqGain=12 eqBellFreq=2000 colorMix=1 colorType=2 colorDrive=0.7 colorTone=0.35 colorGain=-8 compressMix=1 compressThreshold=-30 compressAttack=1 compressGain=-4.6
Stadium Talkbox|waveShape=0.9 legato=1 glideSpeed=15 compressMix=1 compressThreshold=-24 compressAttack=3 compressGain=-6.6 spaceMix=0.45 spaceType=1 spaceTail=3 spaceWidth=1 spaceGain=-7
Dry Box|waveShape=0.5 compressMix=1 compressThreshold=-20 compressAttack=5 compressGain=-6.3
Wide Plate Harmony|waveShape=0.3 unison=2 character=0.3 compressMix=1 compressThreshold=-24 compressGain=-4.7 spaceMix=0.4 spaceType=2 spaceTail=2.5 spaceWidth=1 spaceGain=-6
Gated Stutter|waveShape=0.95 gateThreshold=-16 micPos=0 compressMix=1 compressThreshold=-30 compressGain=-2.8 spaceMix=0.15 spaceType=0 spaceTail=0.3 compressAttack=1
Squashed Chords|waveShape=0.9 compressMix=1 compressThreshold=-40 compressAttack=1 compressRelease=50 compressGain=-7.1 eqMix=1 eqGain=4 eqBellFreq=800 colorMix=0.3 colorType=0 colorDrive=0.3
Sine Whistle|waveShape=0.05 pitch=12 formant=3 compressMix=1 compressThreshold=-24 compressGain=-9.8 spaceMix=0.2 spaceType=2
TABLE
ls Resources/Presets | wc -l
