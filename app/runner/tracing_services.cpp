/*
 * Carries out the service calls of a headless run and turns them into trace events. Settings
 * writes and ad requests reach the inner object before their event is written, while a log line is
 * traced first and then perhaps printed. Analytics, vibration and web addresses end in the trace
 * alone.
 */
#include "app/runner/tracing_services.h"

namespace runner {

void TracingLog::write(engine::LogLevel level, std::string_view text) {
    trace_.event("log", {{"level", engine::to_string(level)}, {"text", text}});
    // Ordinary messages stay off stderr unless echo was asked for; every other level is printed
    // either way.
    if (echo_ || level != engine::LogLevel::Message) stderr_.write(level, text);
}

void TracingSettings::set_int(std::string_view key, std::int32_t value) {
    inner.set_int(key, value);
    trace_.event("store", {{"key", key}, {"value", value}});
}

void TracingAnalytics::report(std::string_view event, std::string_view key, std::string_view value) {
    trace_.event("analytics", {{"event", event}, {"key", key}, {"value", value}});
}

// Every request goes to the recording ads first, then its entry to the trace.
void TracingAds::forward(void (engine::Ads::*request)()) {
    (inner_.*request)();
    // Relies on the call above having appended an entry: back() is that entry, and its
    // personalised flag is the one recorded for this very request.
    const auto& last = inner_.requests().back();
    trace_.event("ad", {{"request", engine::to_string(last.request)}, {"personalised", last.personalised}});
}
// The pointer names the virtual method of engine::Ads, so calling it on inner_ runs the recorder's
// override and does not come back here.
void TracingAds::initialize() { forward(&engine::Ads::initialize); }
void TracingAds::show_banner() { forward(&engine::Ads::show_banner); }
void TracingAds::hide_banner() { forward(&engine::Ads::hide_banner); }
void TracingAds::show_interstitial() { forward(&engine::Ads::show_interstitial); }
void TracingAds::rate() { forward(&engine::Ads::rate); }

void TracingDevice::buzz() { trace_.event("vibrate"); }

bool TracingDevice::open_url(std::string_view url) {
    // The address is only judged, not opened; the game gets the verdict as if it were the outcome.
    const bool ok = engine::is_web_url(url);
    trace_.event("url", {{"url", url}, {"accepted", ok}});
    return ok;
}

void TracingDevice::quit() {
    // Traced before the callback, so the event is on record whatever the callback then ends.
    trace_.event("quit");
    if (on_quit) on_quit();
}

}  // namespace runner
