#pragma once
// The more-games panel's brain: fetches the promotion list once per run,
// drops what must not be shown, downloads the icon pictures and answers the
// panel's buttons. One instance lives for the whole run; a copy in a scene
// loaded later only tells it that this scene shows the panel, then goes.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/services/http.h"
#include "promotion/PromoIcon.h"

class ServerIconAD : public engine::Component {
public:
    std::vector<PromoIcon> fetchedAds;   // server order, after filtering
    bool adsFetched = false;
    // Offline retry delay and the slots' polling interval, in seconds; grows
    // by one after each offline wait, up to 10.
    int waitTime = 1;
    std::string fetchURL = "https://promo.studio.example/api/apps";
    engine::Ref<engine::GameObject> AdsPanel;
    std::vector<engine::Ref<engine::GameObject>> iconsPlacements;
    engine::Ref<engine::GameObject> moreGamesButton;
    static inline engine::Ref<ServerIconAD> serverAdInstance;

    // Where a tapped icon leads: the store's details pages live under this.
    std::string store_base_url = "https://play.google.com";
    // What one reply may cost. The list is text; pictures are icons, so a
    // few hundred pixels a side is plenty, and 1024 x 1024 x 4 bytes decoded.
    engine::HttpLimits list_limits{1u << 20, 0, 20, 0};
    engine::HttpLimits picture_limits{2u << 20, 1024, 20, 4u << 20};
    // Entries past this many are dropped: each one would cost a download.
    std::size_t max_icons = 32;
    // A list too large is asked for again only after this many seconds: a
    // broken server must not spend a phone's data allowance a megabyte at a time.
    double oversized_retry_seconds = 3600;
    // What the list requests of one run may bring in all, counting each reply
    // too large at its cap; past it the list is not asked for again this run.
    // Pictures are bounded apart: at most max_icons, each once, each within
    // picture_limits.
    std::size_t list_run_budget = 4u << 20;
    // The scene's own full-screen layers (a consent panel, a loading screen):
    // while one is open the panel and its button stand back, so they are
    // never tapped through it. A copy in a later scene hands over its own.
    std::vector<engine::Ref<engine::GameObject>> coveredBy;

    void awake() override;
    void update() override;
    void operations(engine::OperationTable& t) override;

    void MoreGamesClicked();
    void CancelMoreGames();
    void ShowAdsPanel();
    void HideAdsPanel();
    void SwitchScene();
    void ShowAdIcon(int index);

    // The icon at `index` when it exists, else null.
    const PromoIcon* icon(int index) const;
    // The next wait after a failed list request, in seconds.
    int retry_wait() const { return retry_wait_; }

private:
    engine::Routine GetRequest(std::string uri);
    engine::Routine GetTextureForAds(std::size_t ad);
    void process_list(const std::string& body);
    void scene_loaded();
    void picture_failed(const std::string& why);

    // A failing server is asked again after a growing pause, as an offline
    // device is: never in a tight loop.
    int retry_wait_ = 1;
    // What the list requests of this run have brought (replies too large at their cap).
    std::size_t list_bytes_ = 0;
    // Whether the scene being loaded carries a copy of this panel: only those
    // scenes show it.
    bool scene_has_copy_ = false;
    bool shown_in_scene_ = true;
    std::uint64_t awake_frame_ = 0;
};
