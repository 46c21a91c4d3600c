#pragma once
// One icon slot of the more-games panel: invisible and untappable until the
// icon it stands for has its picture, then a button to the app's store page.
#include "platform/core/engine.h"

class PromoIconSlot : public engine::Component {
public:
    int indexOfAd = 0;
    bool showingAd = false;

    void start() override;
    void on_enable() override;
    void operations(engine::OperationTable& t) override;

    engine::Routine WaitForAdsToBeFetched();
    void ShowAdIcon();
    void onclick();

private:
    void poll();

    bool started_ = false;
    bool given_up_ = false;     // the list has no icon for this slot: nothing to wait for
    bool listening_ = false;    // onclick is on the button once, however often the icon is shown
};
