#pragma once
// The attract mode's script: a first start through every screen, with a
// picture of each (docs/headless.md has the commands).
namespace app {

const char* attract_script();

}  // namespace app
