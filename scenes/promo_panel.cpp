// The more-games panel: a button in the top-right corner that opens a card of
// promoted apps' icons over a shade.
#include "scenes/promo_panel.h"

#include <array>
#include <string>
#include <utility>

#include "platform/core/text.h"
#include "promotion/PromoIconSlot.h"
#include "promotion/ServerIconAD.h"
#include "promotion/promo_settings.h"
#include "scenes/ui_kit.h"

namespace scenes {

using namespace engine;
using namespace kit;

namespace {
// Over the screens' own canvases, so the button is never under a backdrop.
constexpr int kCanvasOrder = 5;
constexpr int kSlots = 4;
constexpr Vec2 kIconSize{150, 150};
constexpr float kTileBorder = 12;
constexpr Vec4 kTile{0.9f, 0.86f, 0.78f, 1};
constexpr float kIconGap = 40;
constexpr Vec2 kCardSize{kSlots * kIconSize.x + (kSlots + 1) * kIconGap, 440};
}  // namespace

GameObject& build_promo_panel(Engine& e, std::vector<Ref<GameObject>> covered_by) {
    GameObject& root = canvas(e, "PromoCanvas", kCanvasOrder);
    root.add_component<ui::FocusScope>();
    ServerIconAD& server = root.add_component<ServerIconAD>();
    const PromoSettings& settings = e.system<PromoSettings>();
    server.fetchURL = settings.list_url;
    server.store_base_url = settings.store_base_url;
    server.coveredBy = std::move(covered_by);

    GameObject& more = button(e, root, "MoreGames", "More games", at({1, 0}, {-36, 20}, {220, 72}), colour::purple, 30);
    button_of(more).bind(server, &ServerIconAD::MoreGamesClicked);

    GameObject& shade = cover(e, root, "AdsPanel");
    shade.add_component<ui::Image>().color = colour::shade;
    GameObject& card = panel(e, shade, "MoreGamesCard", centre({0, 0}, kCardSize), colour::cream);
    label(e, card, "MoreGamesTitle", "More games", at({0.5f, 0}, {0, 28}, {700, 70}), 52);
    label(e, card, "MoreGamesHint", "Tap a game to see it in the store", at({0.5f, 0}, {0, 96}, {700, 44}), 28,
          colour::grey);
    // Each slot sits on a tile, which shows as soon as the list promises an
    // icon there; the icon itself appears once its picture has arrived.
    for (int i = 0; i < kSlots; ++i) {
        const std::string tile_name = cat("PromoTile", i + 1);
        const std::string icon_name = cat("PromoIcon", i + 1);
        const Vec2 offset{kIconGap + static_cast<float>(i) * (kIconSize.x + kIconGap), 156};
        GameObject& tile = panel(e, card, tile_name.c_str(), at({0, 0}, offset, kIconSize), kTile);
        GameObject& icon = group(e, tile, icon_name.c_str(), centre({0, 0}, kIconSize - Vec2{kTileBorder, kTileBorder}));
        icon.add_component<ui::Image>().preserve_aspect = true;
        icon.add_component<ui::Button>();
        icon.add_component<PromoIconSlot>().indexOfAd = i;
        server.iconsPlacements.push_back(tile.ref());
    }
    button_of(button(e, card, "CloseMoreGames", "Close", at({0.5f, 1}, {0, -28}, {220, 80}), colour::grey))
        .bind(server, &ServerIconAD::CancelMoreGames);
    shade.set_active(false);

    server.AdsPanel = shade.ref();
    server.moreGamesButton = more.ref();
    return root;
}

}  // namespace scenes
