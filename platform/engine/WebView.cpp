/*
 * Records the requested address and passes it to one handler shared by all views; without a
 * handler, loading only updates the record.
 */
#include "platform/engine/WebView.h"

namespace velmora::engine {

namespace {
std::function<void(WebView*, const std::string&)>& handler() {
    static std::function<void(WebView*, const std::string&)> h;
    return h;
}
}  // namespace

WebView* WebView::create() {
    return detail::createObject<WebView>([](WebView* w) { return w->init(); });
}

void WebView::loadURL(const std::string& url) {
    url_ = url;
    // Counts requests, including reloads, whether or not a handler exists.
    ++loads_;
    if (handler()) handler()(this, url);
}

void WebView::reload() {
    if (!url_.empty()) loadURL(url_);
}

void WebView::setLoadHandler(std::function<void(WebView*, const std::string&)> h) { handler() = std::move(h); }

bool WebView::canShowPages() { return static_cast<bool>(handler()); }

}  // namespace velmora::engine
