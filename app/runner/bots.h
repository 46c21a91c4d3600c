#pragma once
// Small players for scripted runs: commands that look at the game each frame
// (where the hero, her enemies, her friend and the aim marker are; what the
// lesson boards show) and answer only with what a player's thumbs can do:
// the stick, a drag of the view and fingers on controls that are on screen. A change of tuning makes them play
// differently, not fail silently: each writes what it did into the trace.
namespace runner {

class Runner;

// fight, sling, rings, letters and pairs (docs/headless.md); walking to a
// place is the runner's own walkto.
void add_bots(Runner& runner);

}  // namespace runner
