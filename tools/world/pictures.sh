#!/bin/sh
# Pictures of the world as the game shows it: each level's opening view (past
# its opening story, if it has one: the first view of play), the
# corridor, the gym, the classroom and a street, drawn offscreen at 1280x720
# by the real game from the scripts beside this file.
#
#   tools/world/pictures.sh [build folder] [output folder]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/release}
out=${2:-${TMPDIR:-/tmp}/schoolhero-world}
mkdir -p "$out"
game="$build/app/schoolhero"
shot() {   # name, script text
    printf '%s\n' "$2" > "$out/$1.txt"
    SDL_VIDEODRIVER=offscreen "$game" --headless --script "$out/$1.txt" --trace "$out/$1.jsonl" \
        --screenshot "$out/$1.png" > /dev/null 2>&1 || echo "$1: the run failed (see $out/$1.jsonl)"
}
head='set ConsentSet 1
set Level 10'
for level in 1 2 3 4 5 6 7 8 9 10; do
    shot "level$(printf %02d "$level")" "$head
set levelConditions $level
load 2_GamePlay
wait 0.5
tap Next
wait 0.3
tap Next
wait 0.3
tap Next
wait 0.3
tap Start
wait 1.6"
done
for place in corridor gym classroom street; do
    shot "$place" "$head
$(cat "$here/$place.txt")"
done
echo "pictures in $out"
