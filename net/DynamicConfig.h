#pragma once
// The switches and lists the game server pushes with the popup event.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DynamicConfig {
    bool received = false;
    bool kich = false;
    bool popup = false;
    bool clientLog = false;
    bool ads = false;
    bool isActive = false;
    std::string clientLogUrl;
    std::string popupValue;
    std::string isSms;
    std::string isInApp;
    std::vector<std::string> cashValues;
    std::vector<std::string> adsImages;
    std::vector<std::string> adsUrls;
    std::vector<std::string> adsUrlsIOS;
    std::vector<std::string> isCard;
    int32_t moneyq = 0;
    // The server keeps its matches and answers the list and fetch of their records.
    bool matchRecords = false;
    bool operator==(const DynamicConfig&) const = default;

    // Far above what the server sends; a larger text is refused whole.
    static constexpr std::size_t kMaxBytes = 64 * 1024;

    // Reads the JSON text of the popup event. Text that is not a JSON object (or is over
    // kMaxBytes, or nested too deep) leaves every field at its default; the log address falls back to defaultLogUrl whenever it is left empty.
    static DynamicConfig parse(std::string_view json, std::string_view defaultLogUrl);

    // Plain HTTP to the log endpoint on its fixed port and path.
    static std::string defaultLogUrl(std::string_view host);
};
