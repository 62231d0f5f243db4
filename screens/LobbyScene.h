#pragma once
// The lobby of a game zone: room types on the left, the grid of tables of the selected type,
// joining by touch, invitations, resuming a held table, moving to the other currency's twin
// zone, and in the tournament zone the list of registered players and the standings.

#include <cstdint>
#include <string>
#include <vector>

#include "frame/HeaderScene.h"
#include "net/AccountRecords.h"
#include "net/EconomyRecords.h"
#include "platform/engine/ScrollView.h"

class LobbyScene : public HeaderScene {
public:
    void onInit() override;
    void registerEventListenner() override;
    void unregisterEventListenner() override;

    void initTourView();
    void onConfigZoneReceived();
    void onRoomTypeDataResponse(const LobbyListRoomType& list);
    void onTableDataResponse(const LobbyListTable& list);
    void onInviteDataResponse(const InviteData& invite);
    void onTableReconnectDataResponse(const TableReconnectData& data);
    void onPurchaseSuccess(const std::string& receipt);
    void onListTourPlayersResponse(const std::vector<TourPlayer>& players);
    void onTopTourPlayersResponse(const std::vector<TourRoom>& rooms);
    void onTourNewRound(const std::string& roomName);

    // A text grid: a header row and rows of cells, each column its own width.
    Node* drawTable(int32_t rows, float rowHeight, const std::vector<float>& widths,
                    const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& cells);
    static void updateTableText(Node* grid, const std::vector<std::vector<std::string>>& cells);

    void onConnected() override;
    bool onConnectionLost(const std::string& reason) override;
    void onLoginZone() override;
    void onLoginZoneError(int16_t code, const std::string& message) override;
    bool onErrorResponse(uint8_t code, const std::string& message) override;
    bool onKeyBack() override;
    void onBackScene() override;
    void onChangeMoneyType(int32_t type) override;

    // The base name that picks the zone's pictures ("NhaTranhQuan" gives "NhaTranh").
    static std::string zoneBaseName(const std::string& zoneName, bool tour);
    // The same game in the other currency ("NhaTranh" and "NhaTranhQuan", "SoLoXu" and "SoLoQuan").
    static std::string twinZoneName(const std::string& zoneName);

    bool isSolo() const { return isSolo_; }
    bool isTour() const { return isTour_; }
    bool isSwitchingMoneyType() const { return switchingMoneyType_; }
    int32_t getSelectedRoomType() const { return selectedRoomType_; }
    int32_t getRequestedMoneyType() const { return requestedMoneyType_; }
    const std::string& getTargetZoneName() const { return targetZoneName_; }
    velmora::engine::ScrollView* getRoomTypeList() const { return roomTypeList_; }
    velmora::engine::ScrollView* getTableList() const { return tableList_; }
    const std::vector<velmora::engine::Button*>& getTableButtons() const { return tableButtons_; }
    const std::vector<velmora::engine::Button*>& getRoomTypeButtons() const { return roomTypeButtons_; }
    Node* getTourView() const { return tourView_; }

private:
    void selectRoomType(int32_t index);
    void styleRoomType(velmora::engine::Button* button, bool selected);
    velmora::engine::Button* makeTableButton(int32_t index);
    void showTourTab(bool list);

    bool isSolo_ = false;
    bool isTour_ = false;
    bool goingBack_ = false;
    bool switchingMoneyType_ = false;
    int32_t selectedRoomType_ = -1;
    int32_t requestedMoneyType_ = 0;
    std::string targetZoneName_;
    std::string baseName_;
    LobbyListRoomType roomTypes_;
    velmora::engine::ScrollView* roomTypeList_ = nullptr;
    velmora::engine::ScrollView* tableList_ = nullptr;
    std::vector<velmora::engine::Button*> roomTypeButtons_;
    std::vector<velmora::engine::Button*> tableButtons_;
    Node* tourView_ = nullptr;
    Node* tourListGrid_ = nullptr;
};
