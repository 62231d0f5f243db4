// Decode and encode throughput of the SFS2X codec on the payloads the game moves most.
// Decodes count heap allocations per message ("allocs") and time a memcpy of the same bytes
// right after, giving their cost as a multiple of it ("x_memcpy"). Then each earlier decoder
// linked in (DecodeAnchor.h) decodes the same bytes as often: "speedup_<commit>" is its time over
// this one's, "allocs_<commit>" its allocations per message.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bench/CountedNew.h"
#include "bench/DecodeAnchor.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "platform/sfs2x/codec/SFSArray.h"

namespace {

using namespace velmora::sfs2x;

// What a table event looks like: the parameters hold one 60-byte array under "d".
SFSObjectPtr TableEvent() {
  // The parameters are built fresh on each call, so a caller may put the object inside another
  // message without sharing it.
  auto o = SFSObject::NewInstance();
  std::vector<std::uint8_t> d(60);
  // The cast keeps the low eight bits: index 37 gives 259, which is stored as 3.
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 7);
  o->PutByteArray("d", d);
  return o;
}

// About 64 KiB of every common type, nested a little.
SFSObjectPtr Mixed() {
  auto root = SFSObject::NewInstance();
  int n = 0;
  // The whole root is serialised again before each item, so the size is measured, not estimated.
  // The loop stops at the first size of 64,936 bytes or more, which leaves 600 bytes of room for
  // the item that crosses that mark.
  while (root->ToBinary().size() < 64 * 1024 - 600) {
    auto item = SFSObject::NewInstance();
    item->PutInt("id", n);
    item->PutLong("chips", 1000000007LL * n);
    std::string name = "người chơi ";
    name += std::to_string(n);
    item->PutUtfString("name", name);
    item->PutBool("ready", n % 2 == 0);
    item->PutDouble("ratio", n / 7.0);
    item->PutShort("seat", static_cast<std::int16_t>(n % 4));
    item->PutByteArray("cards", std::vector<std::uint8_t>(20, static_cast<std::uint8_t>(n)));
    auto history = SFSArray::NewInstance();
    for (int k = 0; k < 4; ++k) history->AddInt(n * k);
    item->PutSFSArray("h", history);
    item->PutIntArray("scores", {n, n + 1, n + 2});
    // The counter gives each item its own key: p0, p1, p2 and so on.
    std::string key = "p";
    key += std::to_string(n);
    root->PutSFSObject(key, item);
    ++n;
  }
  return root;
}

// An extension response as the client's reader decodes it: the envelope around {"c", "p": {"d"}},
// "d" standing for the payload of the game's command.
SFSObjectPtr GameResponse(const char* command, std::size_t payloadSize) {
  Message m{controller::kExtension, action::kCallExtension};
  m.params->PutUtfString("c", command);
  auto p = SFSObject::NewInstance();
  std::vector<std::uint8_t> d(payloadSize);
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 31 + 7);
  p->PutByteArray("d", d);
  m.params->PutSFSObject("p", p);
  return m.ToEnvelope();
}

double MemcpySeconds(const std::vector<std::uint8_t>& bytes, std::int64_t iterations) {
  std::vector<std::uint8_t> to(bytes.size());
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < iterations; ++i) {
    std::memcpy(to.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Decode(benchmark::State& state, const SFSObjectPtr& object) {
  const auto bytes = object->ToBinary();
  const std::int64_t before = allocationsSoFar();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(SFSObject::NewFromBinaryData(bytes));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto counted = static_cast<double>(allocationsSoFar() - before);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["allocs"] = counted / static_cast<double>(state.iterations());
  state.counters["x_memcpy"] = seconds / MemcpySeconds(bytes, state.iterations());
  for (const auto& anchor : decodeAnchors()) {
    const std::int64_t anchorBefore = allocationsSoFar();
    const auto anchorStart = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < state.iterations(); ++i) anchor.decode(bytes.data(), bytes.size());
    const double anchorSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - anchorStart).count();
    std::string speedup = "speedup_";
    speedup += anchor.name;
    std::string allocs = "allocs_";
    allocs += anchor.name;
    state.counters[speedup] = anchorSeconds / seconds;
    state.counters[allocs] =
        static_cast<double>(allocationsSoFar() - anchorBefore) / static_cast<double>(state.iterations());
  }
}

void Encode(benchmark::State& state, const SFSObjectPtr& object) {
  std::size_t size = 0;
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    // Clearing a vector keeps its capacity, so later rounds reuse the buffer the first one grew.
    out.clear();
    object->AppendBinary(out);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.SetItemsProcessed(state.iterations());
}

// The whole receive path for a stream of table events: framing, then decoding.
void ReadTableEventStream(benchmark::State& state) {
  Message m{controller::kExtension, action::kCallExtension};
  m.params->PutUtfString("c", "711");
  m.params->PutSFSObject("p", TableEvent());
  const auto packet = EncodePacket(m, {});
  std::vector<std::uint8_t> stream;
  // The stream holds 100 whole packets, so each Feed ends on a packet boundary and the one reader
  // can serve every round.
  for (int i = 0; i < 100; ++i) stream.insert(stream.end(), packet.begin(), packet.end());
  PacketReader reader;
  std::size_t count = 0;
  for (auto _ : state) reader.Feed(stream, [&](SFSObjectPtr root) { count += root->Size(); });
  benchmark::DoNotOptimize(count);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  // One round reads 100 messages, hence items per second are messages, not rounds.
  state.SetItemsProcessed(state.iterations() * 100);
}

// One table event's link round: encoded, framed and sent, then read back and decoded, in the
// clear and encrypted under a session key; packets per second is the link's ceiling either way.
void TableEventLink(benchmark::State& state, bool encrypted) {
  Message m{controller::kExtension, action::kCallExtension};
  m.params->PutUtfString("c", "8");
  m.params->PutSFSObject("p", TableEvent());
  PacketSettings settings{1024, 1 << 20};
  std::vector<std::uint8_t> key(32);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 13 + 5);
  if (encrypted) settings.cipher = PacketCipher::FromBytes(key);
  PacketReader reader;
  reader.SetCipher(settings.cipher);
  std::size_t count = 0;
  for (auto _ : state) {
    const auto packet = EncodePacket(m, settings);
    reader.Feed(packet, [&](SFSObjectPtr root) { count += root->Size(); });
  }
  benchmark::DoNotOptimize(count);
  state.SetItemsProcessed(state.iterations());
  state.counters["packets/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A mixed 64 KiB message compressed and framed, then read back.
void CompressedRoundTrip(benchmark::State& state) {
  const auto object = Mixed();
  const std::size_t size = object->ToBinary().size();
  const PacketSettings settings{1024, 1 << 20};
  for (auto _ : state) {
    const auto packet = EncodePacket(*object, settings);
    PacketReader reader;
    reader.Feed(packet, [](SFSObjectPtr root) { benchmark::DoNotOptimize(root); });
  }
  // The rate counts the size before compression, so it tells how much payload gets through,
  // whatever the packet shrinks to.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.SetItemsProcessed(state.iterations());
}

const SFSObjectPtr kTable = TableEvent();
const SFSObjectPtr kMixed = Mixed();
// Payload sizes of a four-player playing table, a lobby page of tables and one user's card.
const SFSObjectPtr kGame26 = GameResponse("26", 420);
const SFSObjectPtr kGame30 = GameResponse("30", 250);
const SFSObjectPtr kGame92 = GameResponse("92", 110);

BENCHMARK_CAPTURE(Decode, table_event, kTable);
BENCHMARK_CAPTURE(Decode, game_26, kGame26);
BENCHMARK_CAPTURE(Decode, game_30, kGame30);
BENCHMARK_CAPTURE(Decode, game_92, kGame92);
BENCHMARK_CAPTURE(Encode, table_event, kTable);
BENCHMARK_CAPTURE(Decode, mixed_64k, kMixed);
BENCHMARK_CAPTURE(Encode, mixed_64k, kMixed);
BENCHMARK(ReadTableEventStream);
BENCHMARK(CompressedRoundTrip);
BENCHMARK_CAPTURE(TableEventLink, clear, false);
BENCHMARK_CAPTURE(TableEventLink, encrypted, true);

}  // namespace

BENCHMARK_MAIN();
