#include "app/runner/trace.h"

#include <cmath>

#include "platform/core/engine.h"

namespace runner {

void Trace::event(std::string_view kind, const Json& fields) {
    ++lines_;
    if (!out_) return;
    Json line;
    line["frame"] = engine_ ? engine_->time().frame : 0;
    // millisecond steps keep the stamp readable and free of float noise
    line["t"] = engine_ ? std::round(engine_->time().time * 1000.0) / 1000.0 : 0.0;
    line["ev"] = kind;
    for (const auto& [k, v] : fields.items()) line[k] = v;
    (*out_) << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    out_->flush();
}

}  // namespace runner
