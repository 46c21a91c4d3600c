#pragma once
// PathFollower: walks its object along a fixed route of waypoints at a steady
// speed, in game time (a girl strolling round the yard, a bus on its street).
// Its route needs no navigation mesh.
//
//   auto& walk = girl.add_component<PathFollower>();
//   walk.waypoints = {{0, 0, 0}, {10, 0, 0}, {10, 0, 8}, {0, 0, 8}};
//   walk.closed = true;
//   walk.waypoint_message = "OnWaypoint";   // gets the waypoint's index (int)
//   ...
//   girl.get_component<PathFollower>()->stop();   // the hero reached her
#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace engine {

class PathFollower : public Component {
public:
    enum class Mode {
        Loop,       // round again (an open route jumps back to its first waypoint)
        PingPong,   // back and forth
        Once,       // to the end, then stand
    };

    std::vector<Vec3> waypoints;   // world positions, walked in order
    bool closed = false;           // the last waypoint leads back to the first
    bool smooth = true;            // a curve through the waypoints; false: straight lines
    float speed = 1.5f;            // m/s along the route
    Mode mode = Mode::Loop;
    bool face_path = true;         // turns the object (about up) the way it walks
    bool play_on_start = true;
    // Sent to this object, with the waypoint's index, each time one is reached.
    std::string waypoint_message;
    std::function<void(int)> on_waypoint;

    // Halts where it is, this very frame; resume() walks on from the same spot.
    void stop();
    void resume();
    bool is_stopped() const { return stopped_; }
    // A route walked Once has been walked to its end.
    bool finished() const { return finished_; }

    // Where along the route it is, in metres from the first waypoint.
    float distance() const { return distance_; }
    void set_distance(float metres);   // puts it there at once
    float length() const;
    // Distance of waypoint `index` from the first one along the route.
    float waypoint_distance(int index) const;
    Vec3 point_at(float metres) const;
    Vec3 direction_at(float metres) const;   // unit, the way of walking forwards
    int heading() const { return heading_; }  // +1 forwards, -1 on the way back

    void start() override;
    void update() override;
    void operations(OperationTable& t) override;

private:
    struct Sample {
        float distance;
        int segment;
        float t;
    };
    bool prepare();   // (re)builds the length table after the waypoints changed
    Vec3 curve(int segment, float t) const;
    Vec3 waypoint(int i) const;
    int segment_count() const;
    void reach(int index);
    void place();

    std::vector<Vec3> built_from_;
    bool built_closed_ = false, built_smooth_ = false;
    std::vector<Sample> samples_;          // arc-length table along the route
    std::vector<float> waypoint_at_;       // distance of each waypoint (and the closing one)
    float distance_ = 0;
    int heading_ = 1;
    bool stopped_ = false;
    bool finished_ = false;
    bool playing_ = false;
};

}  // namespace engine
