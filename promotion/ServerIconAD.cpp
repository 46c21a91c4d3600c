/*
 * Keeps one instance alive across scenes, has it fetch the promotion list and serves the resulting
 * icons to the slots. awake() settles which instance stays and starts GetRequest(), which restarts
 * itself after each failure until a reply arrives or the byte budget is used up. process_list()
 * filters the reply into fetchedAds, starts one picture routine per kept entry and then sets
 * adsFetched, which the slots wait for. Apart from that, scene_loaded() and update() decide
 * whether the canvas is drawn.
 */
#include "promotion/ServerIconAD.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/core/checked.h"
#include "platform/physics/physics2d.h"
#include "platform/services/ads.h"
#include "platform/services/device.h"
#include "platform/ui/ui.h"

using namespace engine;

namespace {

constexpr int kLongestWait = 10;

// The offline wait and the failure wait grow alike: 1, 2, 3 ... 10, 10, 10 s.
void lengthen(int& seconds) {
    // The test comes before the step, so 9 becomes 10 and 10 stays 10.
    if (seconds <= kLongestWait - 1) ++seconds;
}

std::string error_text(const HttpRequest& r) {
    if (!r.error.empty()) return r.error;
    return "HTTP " + std::to_string(r.status);
}

}  // namespace

void ServerIconAD::operations(OperationTable& t) {
    t.add("MoreGamesClicked", &ServerIconAD::MoreGamesClicked);
    t.add("CancelMoreGames", &ServerIconAD::CancelMoreGames);
    t.add("ShowAdsPanel", &ServerIconAD::ShowAdsPanel);
    t.add("HideAdsPanel", &ServerIconAD::HideAdsPanel);
    t.add("SwitchScene", &ServerIconAD::SwitchScene);
    t.add("ShowAdIcon", &ServerIconAD::ShowAdIcon);
}

void ServerIconAD::awake() {
    // A later copy passes on its scene's layers and raises the flag that scene_loaded() reads,
    // then removes itself before reaching the set-up below.
    if (ServerIconAD* first = serverAdInstance.get(); first && first != this) {
        first->scene_has_copy_ = true;
        first->coveredBy = coveredBy;
        // Off at once, so the copy neither draws nor starts its slots in the
        // frame before it is gone.
        game_object().set_active(false);
        engine().destroy(game_object());
        return;
    }
    serverAdInstance = self<ServerIconAD>();
    engine().dont_destroy_on_load(game_object());
    awake_frame_ = time().frame;
    // The callback holds a Ref instead of a bare pointer, so a scene loaded after this instance is
    // gone does nothing.
    engine().on_scene_loaded([ref = self<ServerIconAD>()](const Scene&) {
        if (ServerIconAD* s = ref.get()) s->scene_loaded();
    });
    // Placements stay hidden until process_list() knows how many icons there are to fill them.
    for (std::size_t i = 0; i < iconsPlacements.size(); ++i)
        set_active(iconsPlacements, i, false, *this, "iconsPlacements");
    if (services().http == nullptr || services().device == nullptr) {
        log().error("ServerIconAD: no HTTP or device service; the promotion list is not fetched");
        return;
    }
    start_routine(GetRequest(fetchURL), "GetRequest");
}

void ServerIconAD::scene_loaded() {
    // The scene this instance was built in counts as carrying it.
    shown_in_scene_ = scene_has_copy_ || time().frame == awake_frame_;
    // No copy handed over layers for this scene, so those of the previous one must not go on
    // covering the panel.
    if (!shown_in_scene_) coveredBy.clear();
    // Cleared for the next load, where only a new copy may raise it again.
    scene_has_copy_ = false;
    update();
}

void ServerIconAD::update() {
    bool covered = false;
    // An empty reference is skipped, so a layer that no longer exists does not hide the panel.
    for (const Ref<GameObject>& layer : coveredBy) covered = covered || (layer && layer->active_in_hierarchy());
    if (auto* canvas = get_component<ui::Canvas>()) canvas->set_enabled(shown_in_scene_ && !covered);
}

Routine ServerIconAD::GetRequest(std::string uri) {
    // Being offline costs no bytes and lengthens waitTime, while a failed reply lengthens
    // retry_wait_; the two delays grow independently.
    if (!services().device->network_reachable()) {
        co_await wait(waitTime);
        lengthen(waitTime);
        start_routine(GetRequest(std::move(uri)), "GetRequest");
        co_return;
    }
    // The largest possible reply is reserved before asking, so the total cannot pass the budget.
    // With a 1 MiB cap and a 4 MiB budget, a request may start at 3 MiB spent but not at one byte
    // more.
    if (list_bytes_ + list_limits.max_body_bytes > list_run_budget) {
        log().message("ServerIconAD: the promotion list has cost this run " + std::to_string(list_bytes_) +
                      " bytes; it is not asked for again until the next start");
        co_return;
    }
    const std::shared_ptr<HttpRequest> request = services().http->get_text(uri, list_limits);
    while (!request->done) co_await next_frame();
    list_bytes_ += request->too_large ? list_limits.max_body_bytes : request->body.size();
    // Only status 200 counts as a list; any other status is retried like a network error.
    if (!request->ok() || request->status != 200) {
        log().message("webRequest.isNetworkError");
        log().message(error_text(*request));
        if (request->too_large) {
            co_await wait(oversized_retry_seconds);
        } else {
            co_await wait(retry_wait_);
            lengthen(retry_wait_);
        }
        start_routine(GetRequest(std::move(uri)), "GetRequest");
        co_return;
    }
    process_list(request->body);
}

void ServerIconAD::process_list(const std::string& body) {
    std::string problem;
    // A refused body gives no icons but still runs through to adsFetched, so it is treated as an
    // empty list and not requested again.
    std::vector<PromoIcon> icons = read_promo_list(body, problem);
    if (!problem.empty()) log().warning("ServerIconAD: the promotion list was refused (" + problem + ")");
    const std::string own_id = services().device->package_id();
    for (PromoIcon& icon : icons) {
        if (!icon.active || icon.bundle_id == own_id) continue;
        // Checked after the filter, so inactive entries and this app's own do not use up places.
        if (fetchedAds.size() == max_icons) {
            log().message("ServerIconAD: the promotion list is longer than " + std::to_string(max_icons) +
                          " icons; the rest are left out");
            break;
        }
        fetchedAds.push_back(std::move(icon));
    }
    // Started once the list has stopped growing; each routine gets an index, which stays
    // meaningful where a reference into the vector might not.
    for (std::size_t i = 0; i < fetchedAds.size(); ++i) start_routine(GetTextureForAds(i), "GetTextureForAds");
    adsFetched = true;
    // With 5 icons and 3 placements, 3 are turned on; with 2 icons, the third placement stays
    // hidden.
    const std::size_t shown = std::min(fetchedAds.size(), iconsPlacements.size());
    for (std::size_t i = 0; i < shown; ++i) set_active(iconsPlacements, i, true, *this, "iconsPlacements");
    if (fetchedAds.empty()) set_active(AdsPanel, false, *this, "AdsPanel");
}

void ServerIconAD::picture_failed(const std::string& why) {
    log().message("www.isNetworkError || www.isHttpError");
    log().message(why);
}

Routine ServerIconAD::GetTextureForAds(std::size_t ad) {
    // The address is the server's word: only the web, never a local file.
    const std::string link = fetchedAds[ad].image_link;
    if (!is_web_url(link)) {
        picture_failed("refused: not an http(s) address");
        co_return;
    }
    const std::shared_ptr<HttpRequest> request = services().http->get_image(link, picture_limits);
    while (!request->done) co_await next_frame();
    // A failed picture is not requested again: its icon keeps ready false and is never shown.
    if (!request->ok()) {
        picture_failed(error_text(*request));
        co_return;
    }
    if (ad >= fetchedAds.size()) co_return;   // the list was emptied meanwhile
    PromoIcon& icon = fetchedAds[ad];
    icon.myTexture = Texture::from_image(std::move(request->image), link);
    icon.spriteRunTime = ui::Sprite::whole(icon.myTexture, "promo " + icon.bundle_id, 100);
    icon.spriteRunTime->pivot = {0.5f, 0.5f};
    // Readers test this flag before using the sprite, so it is set last.
    icon.ready = true;
}

// The pointer leads into fetchedAds and is good only while that vector is unchanged, so callers
// should ask again after a wait.
const PromoIcon* ServerIconAD::icon(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= fetchedAds.size()) return nullptr;
    return &fetchedAds[static_cast<std::size_t>(index)];
}

void ServerIconAD::MoreGamesClicked() {
    services().ads->hide_banner();
    // Before the list arrives fetchedAds is empty too, so a tap then keeps the panel closed and
    // the button in place.
    if (!fetchedAds.empty()) {
        set_active(AdsPanel, true, *this, "AdsPanel");
        set_active(moreGamesButton, false, *this, "moreGamesButton");
    } else {
        set_active(AdsPanel, false, *this, "AdsPanel");
    }
}

void ServerIconAD::CancelMoreGames() {
    services().ads->show_banner();
    set_active(AdsPanel, false, *this, "AdsPanel");
    set_active(moreGamesButton, true, *this, "moreGamesButton");
}

void ServerIconAD::ShowAdsPanel() { set_active(AdsPanel, true, *this, "AdsPanel"); }

void ServerIconAD::HideAdsPanel() { set_active(AdsPanel, false, *this, "AdsPanel"); }

// Scene 0 leads to scene 1; every other scene leads back to 0.
void ServerIconAD::SwitchScene() { engine().load_scene(engine().active_scene().build_index() == 0 ? 1 : 0); }

void ServerIconAD::ShowAdIcon(int index) {
    const PromoIcon* shown = icon(index);
    if (shown == nullptr || !shown->ready || !shown->spriteRunTime) return;
    auto* image = get_component<ui::Image>();
    if (image == nullptr) {
        detail::report_authoring_fault(*this, "Image", -1, "is missing: there is nothing to show the icon on");
        return;
    }
    image->set_sprite(*shown->spriteRunTime);
    // The collider takes the new picture's size, in scene units; it is
    // switched off and on so the physics world rebuilds its shape.
    const Vec2 size = shown->spriteRunTime->size_px() / shown->spriteRunTime->pixels_per_unit;
    // The collider is added on first use and reused afterwards. A picture 200 pixels wide at 100
    // pixels per unit makes it 2 units wide.
    auto* collider = get_component<BoxCollider2D>();
    if (collider == nullptr) collider = &game_object().add_component<BoxCollider2D>();
    collider->set_enabled(false);
    collider->size = size;
    collider->set_enabled(true);
}
