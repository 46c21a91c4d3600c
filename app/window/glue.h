#pragma once
// What the windowed game and the pictures of a headless run share.
namespace engine {
class Engine;
}

namespace app {

// A scene's object tagged "MainCamera" that has no Camera yet gets one with
// the default lens, at each scene load: the screens need no 3D set-up to be seen.
void give_cameras(engine::Engine& engine);

}  // namespace app
