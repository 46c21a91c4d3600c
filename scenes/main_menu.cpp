// The main menu: title, Play, Rate, Exit, the privacy link, the exit dialog
// and the consent panel of the first start.
#include "flow/MainMenuScript.h"
#include "flow/popup_motion.h"
#include "scenes/art.h"
#include "scenes/promo_panel.h"
#include "scenes/screens.h"
#include "scenes/settings_panel.h"
#include "scenes/ui_kit.h"

namespace scenes {

using namespace engine;
using namespace kit;

namespace {
// Drawing order: the dialog over the menu, the consent panel over everything.
constexpr int kDialogOrder = 20;
// Goes to build_settings_panel, which sets it on its root. At 25 the settings lie over the exit
// dialog (20) but under the consent panel (30).
constexpr int kSettingsOrder = 25;
constexpr int kPolicyOrder = 30;
constexpr int kNoticeOrder = 35;   // over the consent panel: it is read first
}  // namespace

// Builds the menu on one canvas and binds its buttons to a single MainMenuScript, which is
// therefore created before them. Layers the script must show later are handed to it as refs once
// they are built.
void build_main_menu(Engine& e) {
    main_camera(e);

    GameObject& manager = e.create_object("MenuManager");
    MainMenuScript& menu = manager.add_component<MainMenuScript>();

    GameObject& ui = canvas(e, "MenuCanvas");
    // The exit dialog, consent panel and memory notice all share this scope; the settings panel
    // and the promo canvas each add their own.
    ui.add_component<ui::FocusScope>();
    GameObject& bg = cover(e, ui, "Background");
    bg.add_component<ui::Image>().set_sprite(art::backdrop(1));

    // The same words and size as the title, 5 px right and 6 px down, made first so that the title
    // lies over it. Change both texts together; the subtitle pair below works alike.
    label(e, ui, "TitleShadow", "School Hero", at({0.5f, 0}, {5, 76}, {900, 120}), 104, {0.15f, 0.2f, 0.45f, 0.55f});
    label(e, ui, "Title", "School Hero", at({0.5f, 0}, {0, 70}, {900, 120}), 104, colour::white);
    label(e, ui, "SubtitleShadow", "A brave girl, a busy school, ten adventures", at({0.5f, 0}, {2, 182}, {900, 50}), 34,
          {0.15f, 0.2f, 0.45f, 0.5f});
    label(e, ui, "Subtitle", "A brave girl, a busy school, ten adventures", at({0.5f, 0}, {0, 180}, {900, 50}), 34,
          colour::cream);

    button_of(button(e, ui, "Play", "Play", centre({0, 60}, {340, 116}), colour::play, 60)).bind(menu, &MainMenuScript::btnPlay);
    // Offsets run right and down from the anchor, so buttons on the bottom or right edge need
    // negative ones to come 40 px inwards.
    button_of(button(e, ui, "Rate", "Rate us", at({0, 1}, {40, -40}, {240, 90}), colour::blue)).bind(menu, &MainMenuScript::btnRate);
    button_of(button(e, ui, "Exit", "Exit", at({1, 1}, {-40, -40}, {240, 90}), colour::red)).bind(menu, &MainMenuScript::btnExit);
    button_of(button(e, ui, "PrivacyPolicy", "Privacy", at({0.5f, 1}, {0, -40}, {220, 70}), colour::grey, 28))
        .bind(menu, &MainMenuScript::BtnPrivacyPolicy);
    button_of(button(e, ui, "Settings", "Settings", at({0, 0}, {36, 20}, {220, 72}), colour::orange, 30))
        .bind(menu, &MainMenuScript::btnSettings);

    // The exit dialog rests at scale zero until Exit springs it open.
    GameObject& dialog = panel(e, ui, "Dialog", centre({0, 0}, {600, 330}), colour::cream);
    rect_of(dialog).order = kDialogOrder;
    // Only the scale hides the dialog: it stays active, unlike the layers below, which are
    // switched off once built.
    dialog.transform().set_local_scale({0, 0, 0});
    label(e, dialog, "Question", "Leaving so soon?", at({0.5f, 0}, {0, 40}, {540, 70}), 50);
    label(e, dialog, "Hint", "Your progress is saved.", at({0.5f, 0}, {0, 118}, {540, 50}), 30, colour::grey);
    button_of(button(e, dialog, "Yes", "Yes", at({0.5f, 1}, {-130, -40}, {200, 90}), colour::red)).bind(menu, &MainMenuScript::btnYes);
    button_of(button(e, dialog, "No", "No", at({0.5f, 1}, {130, -40}, {200, 90}), colour::play)).bind(menu, &MainMenuScript::btnNo);

    // The consent panel: a shade over the menu blocks its buttons.
    GameObject& policy = cover(e, ui, "Policy");
    rect_of(policy).order = kPolicyOrder;
    policy.add_component<ui::Image>().color = colour::shade;
    GameObject& card = panel(e, policy, "PolicyCard", centre({0, 0}, {800, 470}), colour::cream);
    card.add_component<PopIn>();
    label(e, card, "PolicyTitle", "Your privacy", at({0.5f, 0}, {0, 30}, {700, 70}), 52);
    label(e, card, "PolicyText",
          "We show adverts to keep School Hero free.\nAccept to allow personalised adverts,\nor Decline to see "
          "only general ones.",
          at({0.5f, 0}, {0, 110}, {720, 170}), 30, colour::ink);
    // The card is full here: the link ends at 290 + 56 = 346, just where the bottom buttons begin
    // (470 - 34 - 90 = 346). A taller link or button needs a taller card.
    button_of(button(e, card, "PrivacyLink", "Read our privacy policy", at({0.5f, 0}, {0, 290}, {460, 56}), colour::blue, 28))
        .bind(menu, &MainMenuScript::BtnSiteLink);
    button_of(button(e, card, "Accept", "Accept", at({0.5f, 1}, {-150, -34}, {240, 90}), colour::play)).bind(menu, &MainMenuScript::BtnAccept);
    button_of(button(e, card, "Decline", "Decline", at({0.5f, 1}, {150, -34}, {240, 90}), colour::grey)).bind(menu, &MainMenuScript::BtnDecline);
    policy.set_active(false);
    menu.policy = policy.ref();

    // The panel comes back already inactive, with its buttons bound to its own SettingsScreen, so
    // the menu needs only the root.
    menu.settings = build_settings_panel(e, ui, kSettingsOrder).ref();

    GameObject& notice = cover(e, ui, "MemoryNotice");
    rect_of(notice).order = kNoticeOrder;
    notice.add_component<ui::Image>().color = colour::shade;
    GameObject& note = panel(e, notice, "MemoryNoticeCard", centre({0, 0}, {760, 380}), colour::cream);
    // On the card, not on the shade, so the motion leaves the full-screen cover alone.
    note.add_component<PopIn>();
    label(e, note, "MemoryNoticeTitle", "Progress not saved", at({0.5f, 0}, {0, 30}, {700, 70}), 50, colour::red);
    label(e, note, "MemoryNoticeText",
          "This device will not let School Hero save.\nYou can play, but your progress\nis lost when the game closes.",
          at({0.5f, 0}, {0, 110}, {700, 150}), 32, colour::ink);
    button_of(button(e, note, "MemoryNoticeOk", "OK", at({0.5f, 1}, {0, -34}, {220, 90}), colour::play))
        .bind(menu, &MainMenuScript::btnNoticeOk);
    notice.set_active(false);
    menu.memoryNotice = notice.ref();

    // Comes last because it copies the refs: before the assignments above, the settings and notice
    // entries would still be empty. The exit dialog, a card and not a full-screen layer, is not in
    // the list.
    build_promo_panel(e, {policy.ref(), menu.settings, menu.memoryNotice});
}

}  // namespace scenes
