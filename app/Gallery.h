#pragma once

#include "frame/BaseScene.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class SFSGEvent;
class SFSConnector;
class SFSRequest;
class SFSResponse;
class EventHandler;
class Utils;
class Tracker;

// A screen for looking at the pictures: every card face and the back, the player's fan of 20,
// the table's buttons, and the frame's notice, confirmation and toast.
class Gallery : public BaseScene {
public:
    enum class Page { Overview, Notice, Confirm, Toast };

    // The client singletons a screen needs, without any connection.
    class Singletons {
    public:
        Singletons();
        ~Singletons();

    private:
        std::unique_ptr<SFSGEvent> pump_;
        std::unique_ptr<SFSConnector> connector_;
        std::unique_ptr<SFSRequest> request_;
        std::unique_ptr<SFSResponse> response_;
        std::unique_ptr<EventHandler> hub_;
        std::unique_ptr<Utils> utils_;
        std::unique_ptr<Tracker> tracker_;
    };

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
