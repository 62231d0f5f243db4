// Renders the frame's information panels off-screen, one PNG each, with sample contents:
//   frame_panels_gallery OUTPUT_FOLDER [ASSET_FOLDER]

#include <cstdio>
#include <memory>
#include <string>

#include "frame/HeaderScene.h"
#include "net/EventHandler.h"
#include "net/SFSConnector.h"
#include "net/SFSGEvent.h"
#include "net/SFSRequest.h"
#include "net/SFSResponse.h"
#include "platform/engine/Director.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FileUtils.h"
#include "platform/engine/SpriteFrameCache.h"
#include "services/Tracker.h"
#include "services/Utils.h"
#include "tests/PictureStage.h"

using namespace velmora::engine;

namespace {

// Overrides nothing: main builds the header and fills the panels by calling the scene's handlers
// directly.
class Shot : public HeaderScene {};

// Rows alternate between a win and a loss so that both signs are seen. For i = 1 the row reads
// "21:01 22/12", the second table name, -12500 and 1251000. Each call builds the same list, so the
// kept records can be matched to it by index.
std::vector<PlayLogData> sampleLogs() {
    std::vector<PlayLogData> logs;
    for (int i = 0; i < 7; ++i)
        logs.push_back({"21:0" + std::to_string(i) + " 22/12", i % 2 ? "Sân Đình bàn 3" : "Nhà Tranh bàn 12", 5000,
                        i % 2 ? -12500.0 : 37500.0, 1250000 + 1000 * i});
    return logs;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : ".";
    const std::string assets = argc > 2 ? argv[2] : VELMORA_PANELS_ASSET_DIR;
    auto platform = velmora::testing::openPictureStage(
        "frame_panels_gallery", assets,
        {"imgs/login.plist", "imgs/game.plist", "imgs/buttons.plist", "menu1.plist", "menu2.plist"});
    if (!platform) return 1;
    Director* director = Director::getInstance();

    // These objects stay in locals until main returns, so they are still there for each call made
    // on the scene and for resetEngine at the end.
    auto pump = std::make_unique<SFSGEvent>();
    auto connector = std::make_unique<SFSConnector>();
    auto request = std::make_unique<SFSRequest>();
    auto response = std::make_unique<SFSResponse>();
    auto hub = std::make_unique<EventHandler>();
    auto utils = std::make_unique<Utils>();
    auto tracker = std::make_unique<Tracker>();
    utils->gameConfig.pmE = true;

    Shot* shot = BaseScene::createScene<Shot>();
    director->runWithScene(shot);
    platform->renderFor(0.1);
    shot->onDownloadedPlistTexture(2);
    shot->initHeaderWithInfos();
    int failures = 0;
    // Renders for 0.6 before the screenshot so that a popup's show effect has passed. A picture
    // that cannot be written is counted, not fatal: the others are still made and the exit code
    // becomes 1.
    auto save = [&](const std::string& name) {
        platform->renderFor(0.6);
        if (!platform->saveScreenshot(out + "/" + name)) ++failures;
    };

    // Calling the answer's handler is enough to open the panel, with no request and no server. The
    // panel is hidden again after its picture, so that the next one shows a single panel.
    shot->onRankDataResponse({{{"Hoàng Long", 98500000, 0, 0}, {"Minh Thư", 41250000, 0, 0}, {"Bảo Anh", 9000000, 0, 0},
                               {"tuan88", 120000, 0, 0}},
                              {{"Thu Hà", 5400000, 0, 0}}});
    save("rank.png");
    shot->hidePopup(shot->getRankPanel(), false);

    shot->showPopupHistory();
    shot->onPlayLogDataResponse(sampleLogs());
    save("history.png");
    shot->hidePopup(shot->getHistoryPanel(), false);

    // The same history from a server that keeps its matches: "Xem lại" on the kept rows.
    Utils::getSingleton().dynamicConfig.matchRecords = true;
    shot->showPopupHistory();
    shot->onPlayLogDataResponse(sampleLogs());
    std::vector<KeptMatchData> kept;
    // Each history row gets an entry at the same index, kept or not. Id 0 marks a row that is not
    // kept: here rows 2 and 5, while the others get 100, 99, 97, 96 and 94.
    for (std::size_t i = 0; i < sampleLogs().size(); ++i)
        kept.push_back({i % 3 == 2 ? 0 : static_cast<int64_t>(100 - i), 1700000000, "NhaTranh", "g1b4", "ABCDEFGHJK", 0});
    shot->onKeptMatchesResponse(kept);
    save("history_replay.png");
    // A kept row's detail, with the share code to give to someone.
    {
        Node* cell = shot->getHistoryPanel()->getChildByName("nodecontent")->getChildByName("scrolllog")->getChildByTag(0)
                         ->getChildByName("lbcell0");
        // The tap lands on the middle of the row's first cell, in world coordinates, to hit the
        // row itself and not its replay button.
        const Size size = cell->getContentSize();
        director->getEventDispatcher()->tap(cell->convertToWorldSpace(Vec2(size.width / 2, size.height / 2)));
    }
    save("history_share_code.png");
    shot->hidePopup(shot->getHistoryPanel(), false);
    Utils::getSingleton().dynamicConfig.matchRecords = false;

    shot->onCofferMoneyResponse(5000000);
    shot->showPopupCoffer();
    shot->onHttpResponse(BaseScene::kHttpCofferGuide,
                         "Hũ vàng\n\nMỗi ván chơi góp một phần nhỏ tiền cược vào hũ. Người thắng với cước lớn nhận "
                         "một phần hũ.");
    shot->onCofferHistoryResponse({{1, "Nguyễn Hường Giang", 900000, "Thập thành, Bạch thủ chi", "20:15 21/12", 1500000},
                                   {2, "tuan88", 300000, "Chì bạch thủ", "09:02 20/12", 450000}});
    save("coffer.png");
    Node* content = shot->getCofferPanel()->getChildByName("nodecontent");
    // No tab is tapped: swapping which node is visible turns the panel to the winners.
    content->getChildByName("scrollguide")->setVisible(false);
    content->getChildByName("nodehistory")->setVisible(true);
    save("coffer_history.png");
    shot->hidePopup(shot->getCofferPanel(), false);

    shot->initPopupSettings();
    shot->showPopup(shot->getSettingsPanel(), false);
    save("settings.png");
    shot->hidePopup(shot->getSettingsPanel(), false);

    shot->initEventView(Vec2(160, 560), Size(800, 40));
    shot->onListEventDataResponse({{1, "Khuyến mãi nạp thẻ 50% tối nay", ""}, {1, "Lôi đài 20:00 hằng ngày", ""}});
    // Gives the text time to come in from the right edge: at 100 units a second, 4 s here and 0.6
    // s in save move it about 460 units into the 800 wide view.
    platform->renderFor(4);
    save("ticker.png");

    TourInfo tour;
    tour.name = "Lôi đài buổi tối";
    tour.tourByte1 = 1;
    tour.tourInt1 = 10000;
    tour.tourInt2 = 20000;
    tour.tourInt3 = 4;
    tour.tourInt5 = 500000;
    tour.tourInt4 = 85;
    // The tour's times all hang on one reading of the clock, and the server time is set to the
    // same value, so the tour is shown about 60 s after time1 and 600 s before time2, whenever the
    // program is run.
    const double now = Utils::getCurrentSystemTimeInSecs();
    tour.time1 = now - 60;
    tour.time2 = now + 600;
    tour.time3 = now + 900;
    tour.time4 = tour.time5 = now + 2700;
    tour.time6 = now + 3600;
    utils->setServerTime(now);
    utils->setTourInfo(tour);
    utils->tourRegistrationOpen = true;
    shot->showPopupTour();
    shot->onHttpResponse(BaseScene::kHttpTourGuide, "Giải đấu diễn ra mỗi ngày. Quỹ thưởng chia [p1] cho ba người "
                                                    "đứng đầu bảng.");
    save("tour.png");
    TourAward award{1, "Lôi đài sáng", {}};
    // Gives prizes of 600000, 300000 and 200000. The same award is then passed twice, to fill the
    // list with two blocks.
    for (int i = 1; i <= 3; ++i) {
        TourWinner w;
        w.winnerInt1 = i;
        w.winnerText1 = i == 1 ? "Hoàng Long" : "player0" + std::to_string(i);
        w.prize = 600000.0 / i;
        award.winners.push_back(w);
    }
    shot->onTourWinnersResponse({award, award});
    Node* tourContent = shot->getTourPanel()->getChildByName("nodetour");
    tourContent->getChildByName("infonode")->setVisible(false);
    tourContent->getChildByName("nodehonor")->setVisible(true);
    save("tour_winners.png");

    resetEngine();
    return failures == 0 ? 0 : 1;
}
