/*
 * Keeps a slot's image and button disabled while a named routine polls ServerIconAD, then puts the
 * downloaded sprite on the image and enables both. start() and on_enable() enter through poll();
 * the routine starts itself anew until the list is in and the picture ready, ending in
 * ShowAdIcon() or with given_up_ set. Server and icon are looked up afresh in each call, not
 * stored.
 */
#include "promotion/PromoIconSlot.h"

#include <algorithm>

#include "platform/core/checked.h"
#include "platform/ui/ui.h"
#include "promotion/ServerIconAD.h"

using namespace engine;

void PromoIconSlot::operations(OperationTable& t) {
    t.add("ShowAdIcon", &PromoIconSlot::ShowAdIcon);
    t.add("onclick", &PromoIconSlot::onclick);
}

void PromoIconSlot::start() {
    if (auto* image = get_component<ui::Image>()) image->set_enabled(false);
    if (auto* button = get_component<ui::Button>()) button->set_enabled(false);
    started_ = true;
    poll();
}

// Closing the panel deactivates the slot, which ends its routine: opening it
// again must pick the wait up, or an icon that arrived meanwhile never shows.
void PromoIconSlot::on_enable() {
    // started_ leaves the first poll to start(), which hides the components beforehand.
    if (started_ && !showingAd && !given_up_) poll();
}

void PromoIconSlot::poll() {
    stop_routine("WaitForAdsToBeFetched");
    start_routine(WaitForAdsToBeFetched(), "WaitForAdsToBeFetched");
}

Routine PromoIconSlot::WaitForAdsToBeFetched() {
    ServerIconAD* server = ServerIconAD::serverAdInstance.get();
    if (server == nullptr) {
        detail::report_authoring_fault(*this, "ServerIconAD", -1, "is missing: this slot has no icons to show");
        co_return;
    }
    // waitTime grows while the device is offline, so the slots slow down too; a negative value
    // counts as zero.
    co_await wait(std::max(server->waitTime, 0));
    // The server may have been destroyed during the wait, so the earlier pointer is not reused.
    server = ServerIconAD::serverAdInstance.get();
    if (server == nullptr) co_return;
    if (!server->adsFetched) {
        start_routine(WaitForAdsToBeFetched(), "WaitForAdsToBeFetched");
        co_return;
    }
    // adsFetched is set after the list is filled, so null is final: with 3 icons, indexOfAd 3 gets
    // none.
    const PromoIcon* icon = server->icon(indexOfAd);
    if (icon == nullptr || !icon->active) {
        given_up_ = true;
        co_return;
    }
    if (!icon->ready) {
        start_routine(WaitForAdsToBeFetched(), "WaitForAdsToBeFetched");
        co_return;
    }
    ShowAdIcon();
}

void PromoIconSlot::ShowAdIcon() {
    ServerIconAD* server = ServerIconAD::serverAdInstance.get();
    const PromoIcon* icon = server ? server->icon(indexOfAd) : nullptr;
    // As a registered operation this can be called before the picture is in; it then goes back to
    // waiting.
    if (icon == nullptr || !icon->ready || !icon->spriteRunTime) {
        start_routine(WaitForAdsToBeFetched(), "WaitForAdsToBeFetched");
        return;
    }
    auto* image = get_component<ui::Image>();
    auto* button = get_component<ui::Button>();
    if (image == nullptr || button == nullptr) {
        detail::report_authoring_fault(*this, image ? "Button" : "Image", -1, "is missing on the icon slot");
        return;
    }
    image->set_sprite(*icon->spriteRunTime);
    showingAd = true;
    if (!listening_) {
        button->bind(*this, &PromoIconSlot::onclick);
        listening_ = true;
    }
    image->set_enabled(true);
    button->set_enabled(true);
}

void PromoIconSlot::onclick() {
    if (!showingAd) return;
    ServerIconAD* server = ServerIconAD::serverAdInstance.get();
    const PromoIcon* icon = server ? server->icon(indexOfAd) : nullptr;
    if (icon == nullptr) return;
    icon->CallIcon(*services().device, server->store_base_url);
}
