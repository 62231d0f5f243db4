// Costs on the link's hot paths: one event from the network thread's capture to its hub call,
// the parse of the busiest responses, and, as a floor, a bare push and pop of the same ring.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "net/EventHandler.h"
#include "net/LinkState.h"
#include "net/SFSConnector.h"
#include "net/SFSGEvent.h"
#include "net/SFSRequest.h"
#include "net/SFSResponse.h"
#include "net/SpscRing.h"
#include "platform/sfs2x/codec/ByteArray.h"

namespace {

using velmora::sfs2x::ByteArray;
using velmora::sfs2x::SFSEvent;
using velmora::sfs2x::SFSObject;
using velmora::sfs2x::SFSObjectPtr;

struct Link {
    MemoryLinkState state;
    SFSGEvent pump;
    SFSConnector connector;
    SFSRequest request;
    SFSResponse response;
    EventHandler hub;
    int64_t seen = 0;

    Link() {
        LinkState::install(&state);
        state.gameConfig.versionIOS = 9;
        hub.onPingPong = [this](int32_t v) { seen += v; };
        hub.onUserBash = [this](const BashData& d) { seen += d.hand.que.size(); };
        hub.onRoomDataResponse = [this](const RoomData& r) { seen += r.players.size(); };
        hub.onConfigZoneReceived = [this] { seen += 1; };
    }
    ~Link() { LinkState::install(nullptr); }
};

SFSObjectPtr payload(const ByteArray& b) {
    auto p = SFSObject::NewInstance();
    p->PutByteArray("d", b);
    return p;
}

void hand(ByteArray& b) {
    for (const auto& group : {std::vector<uint8_t>{1}, {2, 5}, {3}, {4, 1, 3, 6, 2, 3}, {7, 9, 11, 13, 15, 17, 28}}) {
        b.WriteByte(static_cast<uint8_t>(group.size()));
        b.WriteBytes(std::span<const uint8_t>(group));
    }
}

SFSObjectPtr bash() {
    ByteArray b;
    b.WriteInt(101);
    b.WriteByte(17);
    b.WriteInt(102);
    b.WriteBool(true);
    b.WriteBool(false);
    b.WriteByte(3);
    hand(b);
    return payload(b);
}

SFSObjectPtr roomWithFourPlayers() {
    ByteArray b;
    b.WriteByte(5);
    b.WriteByte(0);
    b.WriteByte(15);
    for (int i = 0; i < 4; ++i) {
        ByteArray p;
        p.WriteBool(true);
        p.WriteUTF("player0" + std::to_string(i));
        p.WriteUTF("Người chơi " + std::to_string(i));
        p.WriteByte(static_cast<uint8_t>(i));
        p.WriteInt(100 + i);
        p.WriteInt(5000 + i);
        p.WriteDouble(123456.0 * i);
        p.WriteShort(0);
        p.WriteUTF("");
        p.WriteShort(12);
        p.WriteDouble(0);
        p.WriteUTF("");
        p.WriteByte(0);
        p.WriteUTF("");
        b.WriteShort(static_cast<int16_t>(p.Length()));
        b.WriteBytes(p);
    }
    return payload(b);
}

SFSObjectPtr twelveZones() {
    const char* names[] = {"Authen", "NhaTranh", "SanDinh", "VuongPhu", "SoLoXu", "AutoTourQVX",
                           "NhaTranhQuan", "SanDinhQuan", "VuongPhuQuan", "SoLoQuan", "Spare1", "Spare2"};
    ByteArray section;
    for (const char* name : names) {
        section.WriteByte(1);
        section.WriteUTF(name);
        section.WriteUTF("Khu vực");
        section.WriteUTF("127.0.0.1");
        section.WriteInt(9933);
        section.WriteByte(0);
        section.WriteByte(0);
    }
    ByteArray b;
    b.WriteShort(static_cast<int16_t>(section.Length()));
    b.WriteBytes(section);
    return payload(b);
}

// Capture on the calling thread stands in for the network thread; one frame drains it.
void BM_CaptureDispatchPing(benchmark::State& st) {
    Link link;
    const SFSEvent event("PING_PONG", {{"lagValue", int32_t{1}}});
    for (auto _ : st) {
        link.pump.OnSFSEvent(event);
        link.pump.ProcessEvents();
    }
    benchmark::DoNotOptimize(link.seen);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_CaptureDispatchPing);

void BM_CaptureDispatchBash(benchmark::State& st) {
    Link link;
    const SFSEvent event("EXTENSION_RESPONSE", {{"cmd", std::string("8")}, {"params", bash()}});
    for (auto _ : st) {
        link.pump.OnSFSEvent(event);
        link.pump.ProcessEvents();
    }
    benchmark::DoNotOptimize(link.seen);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_CaptureDispatchBash);

void parse(benchmark::State& st, const std::string& command, const SFSObjectPtr& params) {
    Link link;
    for (auto _ : st) link.response.onExtensionResponse(command, params);
    benchmark::DoNotOptimize(link.seen);
    st.SetItemsProcessed(st.iterations());
}

void BM_Parse25FourPlayers(benchmark::State& st) { parse(st, "25", roomWithFourPlayers()); }
void BM_Parse8WithHand(benchmark::State& st) { parse(st, "8", bash()); }
void BM_Parse118TwelveZones(benchmark::State& st) { parse(st, "118", twelveZones()); }
BENCHMARK(BM_Parse25FourPlayers);
BENCHMARK(BM_Parse8WithHand);
BENCHMARK(BM_Parse118TwelveZones);

void BM_BareSpscPushPop(benchmark::State& st) {
    SpscRing<int64_t> ring(100);
    int64_t sum = 0;
    for (auto _ : st) {
        *ring.claim() = 1;
        ring.publish();
        sum += *ring.front();
        ring.release();
    }
    benchmark::DoNotOptimize(sum);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_BareSpscPushPop);

}  // namespace

BENCHMARK_MAIN();
