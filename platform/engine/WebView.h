#pragma once

#include "platform/engine/Widget.h"

#include <functional>
#include <string>

namespace velmora::engine {

// A web page over the scene. The headless view only remembers what it was asked to show; a
// backend that can show pages installs a handler.
class WebView : public Widget {
public:
    static WebView* create();

    void loadURL(const std::string& url);
    const std::string& getURL() const { return url_; }
    void reload();
    void stopLoading() {}
    void setScalesPageToFit(bool fit) { scalesPageToFit_ = fit; }
    int getLoadCount() const { return loads_; }

    // Called with the view and the address each time a page is loaded.
    static void setLoadHandler(std::function<void(WebView*, const std::string&)> handler);
    // Whether a backend shows pages at all (a load handler is installed).
    static bool canShowPages();

    WebView() = default;

private:
    std::string url_;
    int loads_ = 0;
    bool scalesPageToFit_ = false;
};

}  // namespace velmora::engine
