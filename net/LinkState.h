#pragma once
// The session state the link reads and writes. Utils keeps this state for the whole client;
// the link only sees it through this interface so that it needs nothing above it.

#include <cstdint>
#include <string>
#include <vector>

#include "net/AccountRecords.h"
#include "net/EconomyRecords.h"
#include "screens/GameConfig.h"

class LinkState {
public:
    virtual ~LinkState() = default;

    // The state the link works on; set once at start-up (tests install their own).
    static LinkState* current() { return current_; }
    static void install(LinkState* state) { current_ = state; }

    // Set from a screen switch until the entering screen has bound its slots.
    virtual bool isCachingResponses() const = 0;

    // Event pump.
    virtual void setCurrentZoneName(const std::string& zone) = 0;
    virtual void setCurrentRoom(int32_t id, const std::string& name) = 0;
    virtual void setLobbyRoomName(const std::string& name) = 0;
    virtual void logoutZone() = 0;

    // Dispatcher.
    virtual const GameConfig& getGameConfig() const = 0;
    virtual bool ispmE() const = 0;
    virtual void setPmEByLogin(bool allowed) = 0;
    virtual void setUserDataMe(const UserData& user) = 0;
    virtual int32_t getCurrentMoneyGroup() const = 0;
    virtual void setCurrentMoneyGroup(int32_t group) = 0;
    virtual void setZoneTable(const ZoneTable& table) = 0;
    virtual void setRoomTypeList(const LobbyListRoomType& list) = 0;
    virtual void setTableList(const LobbyListTable& list) = 0;
    virtual void setTableReconnect(const TableReconnectData& data) = 0;
    virtual void setEventList(const std::vector<EventData>& events) = 0;
    virtual void setEventTickerValue(int32_t value) = 0;
    virtual void setTourInfo(const TourInfo& info) = 0;
    // The server's word on the player's registration for the current tournament ("88").
    virtual void setTourRegistered(bool) {}
    virtual void setServerTime(double serverSeconds) = 0;
    virtual void setDynamicConfig(const DynamicConfig& config) = 0;
    // The server has given its verdict on the store purchase with this order id ("716").
    virtual void onPaymentAnswered(const std::string& /*orderId*/) {}

    // Requests.
    virtual std::string getVersionName() const = 0;
    virtual std::string getDeviceId() const = 0;

    bool operator==(const LinkState&) const = default;

private:
    static inline LinkState* current_ = nullptr;
};

// Plain storage of the same state: what tests, tools and a client without Utils use.
class MemoryLinkState : public LinkState {
public:
    bool caching = false;
    std::string zoneName;
    int32_t roomId = -1;
    std::string roomName;
    std::string lobbyRoomName;
    GameConfig gameConfig;
    UserData userDataMe;
    int32_t moneyGroup = -1;
    ZoneTable zoneTable;
    LobbyListRoomType roomTypes;
    LobbyListTable tableList;
    TableReconnectData tableReconnect;
    std::vector<EventData> events;
    int32_t eventTickerValue = 0;
    TourInfo tourInfo;
    bool tourRegistered = false;
    double serverTime = 0;
    DynamicConfig dynamicConfig;
    std::vector<std::string> paymentsAnswered;  // order ids, in the order the verdicts came
    std::string versionName = "1.0.0";
    std::string deviceId = "unknown";

    bool isCachingResponses() const override { return caching; }
    void setCurrentZoneName(const std::string& zone) override { zoneName = zone; }
    void setCurrentRoom(int32_t id, const std::string& name) override { roomId = id; roomName = name; }
    void setLobbyRoomName(const std::string& name) override { lobbyRoomName = name; }
    void logoutZone() override {
        zoneName.clear();
        roomId = -1;
        roomName.clear();
        lobbyRoomName.clear();
        tableList = {};
        roomTypes = {};
    }
    const GameConfig& getGameConfig() const override { return gameConfig; }
    bool ispmE() const override { return gameConfig.pmE; }
    void setPmEByLogin(bool allowed) override {
        gameConfig.pmE = gameConfig.pmE && allowed;
        gameConfig.pmEIOS = gameConfig.pmEIOS && allowed;
    }
    void setUserDataMe(const UserData& user) override { userDataMe = user; }
    int32_t getCurrentMoneyGroup() const override { return moneyGroup; }
    void setCurrentMoneyGroup(int32_t group) override { moneyGroup = group; }
    void setZoneTable(const ZoneTable& table) override { zoneTable = table; }
    void setRoomTypeList(const LobbyListRoomType& list) override { roomTypes = list; }
    void setTableList(const LobbyListTable& list) override { tableList = list; }
    void setTableReconnect(const TableReconnectData& data) override { tableReconnect = data; }
    void setEventList(const std::vector<EventData>& list) override { events = list; }
    void setEventTickerValue(int32_t value) override { eventTickerValue = value; }
    void setTourInfo(const TourInfo& info) override { tourInfo = info; }
    void setTourRegistered(bool registered) override { tourRegistered = registered; }
    void onPaymentAnswered(const std::string& orderId) override { paymentsAnswered.push_back(orderId); }
    void setServerTime(double seconds) override { serverTime = seconds; }
    void setDynamicConfig(const DynamicConfig& config) override { dynamicConfig = config; }
    std::string getVersionName() const override { return versionName; }
    std::string getDeviceId() const override { return deviceId; }

    bool operator==(const MemoryLinkState&) const = default;
};
