#include "app/runner/tracing_services.h"

namespace runner {

void TracingLog::write(engine::LogLevel level, std::string_view text) {
    trace_.event("log", {{"level", engine::to_string(level)}, {"text", text}});
    if (echo_ || level != engine::LogLevel::Message) stderr_.write(level, text);
}

void TracingSettings::set_int(std::string_view key, std::int32_t value) {
    inner.set_int(key, value);
    trace_.event("store", {{"key", key}, {"value", value}});
}

void TracingAnalytics::report(std::string_view event, std::string_view key, std::string_view value) {
    trace_.event("analytics", {{"event", event}, {"key", key}, {"value", value}});
}

void TracingAds::traced() {
    const auto& last = inner_.requests().back();
    trace_.event("ad", {{"request", engine::to_string(last.request)}, {"personalised", last.personalised}});
}
void TracingAds::initialize() {
    inner_.initialize();
    traced();
}
void TracingAds::show_banner() {
    inner_.show_banner();
    traced();
}
void TracingAds::hide_banner() {
    inner_.hide_banner();
    traced();
}
void TracingAds::show_interstitial() {
    inner_.show_interstitial();
    traced();
}
void TracingAds::rate() {
    inner_.rate();
    traced();
}

void TracingDevice::vibrate() { trace_.event("vibrate"); }

bool TracingDevice::open_url(std::string_view url) {
    const bool ok = engine::is_web_url(url);
    trace_.event("url", {{"url", url}, {"accepted", ok}});
    return ok;
}

void TracingDevice::quit() {
    trace_.event("quit");
    if (on_quit) on_quit();
}

}  // namespace runner
