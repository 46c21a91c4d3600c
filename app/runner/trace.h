#pragma once
// The headless runner's trace: one JSON object a line, stamped with the frame
// and the game time. Same seed and script, same bytes.
#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>

namespace engine {
class Engine;
}

namespace runner {

using Json = nlohmann::ordered_json;

class Trace {
public:
    explicit Trace(std::ostream* out) : out_(out) {}
    void bind(const engine::Engine* e) { engine_ = e; }
    // {"frame":F,"t":T,"ev":kind, ...fields}
    void event(std::string_view kind, const Json& fields = Json::object());
    std::size_t lines() const { return lines_; }

private:
    std::ostream* out_;
    const engine::Engine* engine_ = nullptr;
    std::size_t lines_ = 0;
};

}  // namespace runner
