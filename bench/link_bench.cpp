// Costs on the link's hot paths: one event from the network thread's capture to its hub call,
// the parse of the busiest responses, and, as a floor, a bare push and pop of the same ring.
// The hand-over and parse benchmarks count heap allocations per event ("allocs"); the hand-overs time a bare ring
// loop of the same length right after, giving their cost as a multiple of it ("x_bare_ring").

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "net/EventHandler.h"
#include "net/LinkState.h"
#include "net/SFSConnector.h"
#include "net/SFSGEvent.h"
#include "bench/CountedNew.h"
#include "net/SFSRequest.h"
#include "net/SFSResponse.h"
#include "net/SpscRing.h"
#include "platform/sfs2x/codec/ByteArray.h"

namespace {

using velmora::sfs2x::ByteArray;
using velmora::sfs2x::SFSEvent;
using velmora::sfs2x::SFSObject;
using velmora::sfs2x::SFSObjectPtr;

// The client's receiving side wired together in one process, with no server. The state is declared
// first, so it is built before the parts that follow and destroyed after them. The callbacks
// capture `this`, so a Link must stay where it was built.
struct Link {
    MemoryLinkState state;
    SFSGEvent pump;
    SFSConnector connector;
    SFSRequest request;
    SFSResponse response;
    EventHandler hub;
    // Each callback adds something from its event here. Reading the sum after the loop keeps the
    // compiler from dropping the work.
    int64_t seen = 0;

    // The installed state is process-wide, so one Link at a time: destroying a second would clear
    // the pointer for the first.
    Link() {
        LinkState::install(&state);
        state.gameConfig.versionIOS = 9;
        hub.onPingPong = [this](int32_t v) { seen += v; };
        hub.onUserBash = [this](const BashData& d) { seen += d.hand.que.size(); };
        hub.onRoomDataResponse = [this](const RoomData& r) { seen += r.players.size(); };
        hub.onConfigZoneReceived = [this] { seen += 1; };
    }
    // Runs before the members are destroyed, so the global pointer is cleared while the state
    // still exists.
    ~Link() { LinkState::install(nullptr); }
};

// Wraps the bytes under the key "d", the form in which the payloads below are handed to the
// parser.
SFSObjectPtr payload(const ByteArray& b) {
    auto p = SFSObject::NewInstance();
    p->PutByteArray("d", b);
    return p;
}

// Each group is written as its size and then its values: {2, 5} becomes 2, 2, 5. The five groups
// hold 1 + 2 + 1 + 6 + 7 = 17 values, so 22 bytes in all.
void hand(ByteArray& b) {
    for (const auto& group : {std::vector<uint8_t>{1}, {2, 5}, {3}, {4, 1, 3, 6, 2, 3}, {7, 9, 11, 13, 15, 17, 28}}) {
        b.WriteByte(static_cast<uint8_t>(group.size()));
        b.WriteBytes(std::span<const uint8_t>(group));
    }
}

// The fields carry no names or tags, so their order and widths must match what the parser of
// command "8" reads.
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
        // Each player is built in a buffer of its own because its length is written in front of it
        // and is known only once the block is complete.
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
    // Unlike the players above, all twelve zones share one block with a single length in front.
    // That length is a signed 16-bit number; these few hundred bytes stay far below its limit of
    // 32767.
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

// Pushes and pops one item per turn on a single thread, so the ring never holds more than one and
// a slot is free at each claim. It returns the seconds for the whole loop, not per item.
double bareRingSeconds(std::int64_t iterations) {
    SpscRing<int64_t> ring(100);
    int64_t sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < iterations; ++i) {
        *ring.claim() = 1;
        ring.publish();
        sum += *ring.front();
        ring.release();
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Capture on the calling thread stands in for the network thread; one frame drains it. Events
// are taken in turn from `events`.
void handOver(benchmark::State& st, const std::vector<SFSEvent>& events) {
    Link link;
    std::size_t next = 0;
    // Read after the Link is built, so its set-up does not count towards the allocations per
    // event.
    const std::int64_t before = allocationsSoFar();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : st) {
        // One event goes in and is drained at once, so the figures show the cost of a single
        // hand-over without any queueing or contention between threads.
        link.pump.OnSFSEvent(events[next]);
        link.pump.ProcessEvents();
        // Steps through the list and wraps without a division: with six events the index runs 0 to
        // 5 and then returns to 0. The list must not be empty.
        next = next + 1 == events.size() ? 0 : next + 1;
    }
    // Both readings are taken before the bare ring runs, so the comparison adds neither time nor
    // allocations to them.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto counted = static_cast<double>(allocationsSoFar() - before);
    benchmark::DoNotOptimize(link.seen);
    st.SetItemsProcessed(st.iterations());
    st.counters["allocs"] = counted / static_cast<double>(st.iterations());
    // The same number of turns on both sides makes this a ratio per event: 60 ns against 2 ns
    // would give 30.
    st.counters["x_bare_ring"] = seconds / bareRingSeconds(st.iterations());
}

void BM_CaptureDispatchPing(benchmark::State& st) {
    handOver(st, {SFSEvent("PING_PONG", {{"lagValue", int32_t{1}}})});
}
BENCHMARK(BM_CaptureDispatchPing);

// The kinds whose handlers only call the hub (extension responses parse; see the Parse ones).
void BM_CaptureDispatchMixed(benchmark::State& st) {
    // Made once outside the loop and shared by the events, so creating a user or a room is not
    // part of the figure.
    auto user = std::make_shared<velmora::sfs2x::User>(7, "player07");
    auto room = std::make_shared<velmora::sfs2x::Room>(3, "g1b3");
    handOver(st, {
                     SFSEvent("PING_PONG", {{"lagValue", int32_t{1}}}),
                     SFSEvent("PUBLIC_MESSAGE", {{"sender", user}, {"message", std::string(90, 'x')}}),
                     SFSEvent("USER_EXIT_ROOM", {{"user", user}}),
                     SFSEvent("ROOM_JOIN_ERROR", {{"errorMessage", std::string("Phòng đã đầy, mời bạn chọn bàn khác")}}),
                     SFSEvent("USER_ENTER_ROOM", {{"user", user}, {"room", room}}),
                     SFSEvent("LOGIN_ERROR", {{"errorCode", int16_t{2}}, {"errorMessage", std::string("Sai mật khẩu")}}),
                 });
}
BENCHMARK(BM_CaptureDispatchMixed);

// The full way of an extension response: capture, ring, parse and hub call. BM_Parse8WithHand uses
// the same payload without the ring, so the two can be compared.
void BM_CaptureDispatchBash(benchmark::State& st) {
    handOver(st, {SFSEvent("EXTENSION_RESPONSE", {{"cmd", std::string("8")}, {"params", bash()}})});
}
BENCHMARK(BM_CaptureDispatchBash);

// Calls the response handler directly, leaving out the pump. The same params object is parsed on
// every turn, so parsing must leave it unchanged for the figures to mean anything.
void parse(benchmark::State& st, const std::string& command, const SFSObjectPtr& params) {
    Link link;
    const std::int64_t before = allocationsSoFar();
    for (auto _ : st) link.response.onExtensionResponse(command, params);
    const auto counted = static_cast<double>(allocationsSoFar() - before);
    benchmark::DoNotOptimize(link.seen);
    st.SetItemsProcessed(st.iterations());
    st.counters["allocs"] = counted / static_cast<double>(st.iterations());
}

// The payloads here are built as arguments, before parse() starts counting, so writing them costs
// the figures nothing.
void BM_Parse25FourPlayers(benchmark::State& st) { parse(st, "25", roomWithFourPlayers()); }
void BM_Parse8WithHand(benchmark::State& st) { parse(st, "8", bash()); }
void BM_Parse118TwelveZones(benchmark::State& st) { parse(st, "118", twelveZones()); }
BENCHMARK(BM_Parse25FourPlayers);
BENCHMARK(BM_Parse8WithHand);
BENCHMARK(BM_Parse118TwelveZones);

// The same loop as bareRingSeconds(), shown as a benchmark of its own. Change both together, or
// this floor and the "x_bare_ring" ratios no longer describe the same work.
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

// Supplies main(), which runs the benchmarks registered above during static initialization.
BENCHMARK_MAIN();
