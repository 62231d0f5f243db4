#pragma once

#include "frame/BaseScene.h"

#include <optional>
#include <string>
#include <string_view>

// A screen for looking at the pictures: every card face and the back, the player's fan of 20,
// the table's buttons, and the frame's notice, confirmation and toast.
class Gallery : public BaseScene {
public:
    enum class Page { Overview, Notice, Confirm, Toast };

    static Gallery* create(Page page = Page::Overview);
    static std::optional<Page> pageFromName(std::string_view name);

    void onInit() override;
    // The gallery has nowhere to go back to.
    bool onKeyBack() override { return true; }

    Gallery() = default;

private:
    void addCardFaces();
    void addFan();
    void addButtons();
    void openPage();

    Page page_ = Page::Overview;
};
