#include "app/runner/state_hash.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/kit/character.h"

namespace runner {

namespace {

// FNV-1a, 64 bits: simple, and the same on every machine (no std::hash,
// whose values the standard leaves to each library).
class Fnv {
public:
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ p[i]) * 0x100000001b3ull;
    }
    void text(std::string_view s) {
        number(static_cast<std::int64_t>(s.size()));
        bytes(s.data(), s.size());
    }
    // Little-endian whatever the machine, so the digest does not depend on it.
    void number(std::int64_t v) {
        unsigned char b[8];
        auto u = static_cast<std::uint64_t>(v);
        for (unsigned char& c : b) {
            c = static_cast<unsigned char>(u & 0xff);
            u >>= 8;
        }
        bytes(b, sizeof b);
    }
    // A real number on a fixed grid; NaN and the infinities get marks of their own.
    void real(double v, double grid) {
        if (std::isnan(v)) return number(INT64_MIN);
        if (std::isinf(v)) return number(v > 0 ? INT64_MAX : INT64_MIN + 1);
        const double q = std::round(v / grid);
        // llround of 0.0 and -0.0 both give 0; huge values saturate rather than overflow
        if (q >= 9.0e18) return number(INT64_MAX - 1);
        if (q <= -9.0e18) return number(INT64_MIN + 2);
        number(static_cast<std::int64_t>(q));
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

constexpr double kPositionGrid = 1e-4;   // metres
constexpr double kUnitGrid = 1e-4;       // quaternion parts, scales, amounts

}  // namespace

StateHash hash_state(const engine::Engine& e, const Json& extra) {
    Fnv h;
    StateHash out;
    const engine::Time& t = e.time();
    h.text(e.active_scene().name());
    h.real(static_cast<double>(t.time_scale), kUnitGrid);
    // Hierarchy order: the order the scene made its objects in, never their
    // addresses, so another run (or another machine) walks them alike.
    e.visit_all([&](engine::GameObject& o) {
        if (!o.active_in_hierarchy()) return true;
        ++out.objects;
        h.text(o.name());
        h.text(o.tag());
        const engine::Vec3 p = o.transform().position();
        for (int k = 0; k < 3; ++k) h.real(static_cast<double>(p[k]), kPositionGrid);
        engine::Quat q = o.transform().rotation();
        if (q.w < 0 || (q.w == 0 && (q.x < 0 || (q.x == 0 && (q.y < 0 || (q.y == 0 && q.z < 0)))))) q = -q;
        for (float c : {q.w, q.x, q.y, q.z}) h.real(static_cast<double>(c), kUnitGrid);
        if (const auto* c = o.get_component<engine::Character>()) {
            h.real(static_cast<double>(c->currentHealth), kUnitGrid);
            h.real(static_cast<double>(c->currentStamina), kUnitGrid);
            h.number(c->isDead ? 1 : 0);
        }
        return true;
    });
    h.text(extra.dump());
    out.value = h.value();
    return out;
}

std::string to_hex(std::uint64_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kDigits[v & 0xf];
    return s;
}

}  // namespace runner
