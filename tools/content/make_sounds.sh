#!/bin/sh
# Makes the game's sound effects and its music loop from nothing but sox's
# synthesiser, so anyone can regenerate (or tune) them. Needs sox with its
# OGG writer (Debian: sox libsox-fmt-all). Players and CI never run this.
#   tools/content/make_sounds.sh [OUTPUT_DIR]    (default: assets/sounds)
# -R makes sox repeatable (fixed seeds for noise and the OGG stream), so the
# same sox gives byte-identical files.
set -eu
out=${1:-"$(dirname "$0")/../../assets/sounds"}
mkdir -p "$out"
rate=22050
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# make OUT EFFECTS...: one synthesised OGG (quality 3, mono).
make() { f=$1; shift; sox -R -V1 -n -r $rate -c 1 -C 3 "$f" "$@"; }
# part NAME EFFECTS...: a piece for joining, in the temp folder.
part() { f=$1; shift; sox -R -V1 -n -r $rate -c 1 "$tmp/$f.wav" "$@"; }
# join OUT "PIECES" EFFECTS...: pieces one after another, then effects, to OGG.
join() {
  f=$1; pieces=$2; shift 2
  files=""
  for p in $pieces; do files="$files $tmp/$p.wav"; done
  # shellcheck disable=SC2086
  sox -R -V1 $files "$tmp/joined.wav"
  sox -R -V1 "$tmp/joined.wav" -C 3 "$f" "$@"
}

# Interface: a short, bright tick.
make "$out/button_click.ogg" synth 0.05 sine 1900 sine mix 2850 fade q 0.002 0.05 0.04 gain -n -4

# Fists: a low body thump under a puff of noise.
make "$out/punch_hit.ogg" synth 0.2 sine 150-45 brownnoise mix fade q 0.002 0.2 0.16 lowpass 1200 gain -n -2

# Bat: a hollow wooden knock, higher and harder than the fist.
make "$out/bat_hit.ogg" synth 0.24 sine 560-240 pinknoise mix fade q 0.001 0.24 0.21 bandpass 900 1.2q gain -n -2

# Gun: a noise burst with a low kick, falling away quickly.
make "$out/shot.ogg" synth 0.4 whitenoise sine mix 90-35 fade q 0.001 0.4 0.37 lowpass 2600 overdrive 8 gain -n -1

# Reload: magazine out, a pause, magazine in, slide.
part r1 synth 0.045 square 700 fade q 0 0.045 0.035 lowpass 2500
part gap1 trim 0 0.13
part r2 synth 0.06 square 520 pinknoise mix fade q 0 0.06 0.05 lowpass 2200
part gap2 trim 0 0.09
part r3 synth 0.09 whitenoise fade q 0 0.09 0.08 bandpass 1800 2q
join "$out/reload.ogg" "r1 gap1 r2 gap2 r3" gain -n -3

# Pickup: three rising notes (A5, E6, A6).
i=0
for f in 880 1318.5 1760; do
  i=$((i + 1))
  part "p$i" synth 0.08 sine $f sine mix $((${f%.*} * 2)) fade q 0.003 0.08 0.05
done
join "$out/pickup.ogg" "p1 p2 p3" gain -n -4

# Win: a plucked major arpeggio up to a held top note (C5 E5 G5 C6).
i=0
for n in %3 %7 %10 %15; do
  i=$((i + 1))
  len=0.14; [ $i -eq 4 ] && len=0.6
  part "w$i" synth $len pluck $n pluck mix $n fade q 0.002 $len 0.05
done
join "$out/win_jingle.ogg" "w1 w2 w3 w4" reverb 30 gain -n -3

# Fail: four slow notes sinking a semitone each, the last one bending down.
i=0
for n in %-2 %-3 %-4 %-5; do
  i=$((i + 1))
  len=0.28; bend=$n; [ $i -eq 4 ] && len=0.7 && bend=%-7
  part "f$i" synth $len square $n-$bend fade q 0.01 $len 0.06 lowpass 900
done
join "$out/fail_jingle.ogg" "f1 f2 f3 f4" gain -n -9

# Music: a soft eight-second loop of four pad chords (C, Am, F, G), quiet
# enough to sit under the effects. Each chord fades at its ends so the loop
# point never clicks.
i=0
for chord in "%-9 %-5 %-2" "%-12 %-9 %-5" "%-16 %-12 %-9" "%-14 %-10 %-7"; do
  i=$((i + 1))
  set -- $chord
  bass=%$((${1#%} - 12))
  part "m$i" synth 2 sine $1 sine mix $2 sine mix $3 triangle mix $bass \
    tremolo 3 20 fade q 0.25 2 0.35 lowpass 1500
done
join "$out/music_loop.ogg" "m1 m2 m3 m4" gain -n -9

ls -l "$out"
