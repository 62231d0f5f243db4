// A match played over an encrypted link, watched from the wire: after the key exchange every
// packet carries the encrypted bit, and neither the login digest, the player's name nor the
// table chat can be read in what passed.

#include "ClientPlayer.h"
#include "MatchFixture.h"

#include "tests/support/FaultProxy.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora::server;
using namespace velmora::server::testing;
namespace sfs2x = velmora::sfs2x;

namespace {

struct Framed {
  std::uint8_t header = 0;
  std::vector<std::uint8_t> payload;
};

// The packets of one direction's byte stream; a stream that does not split into whole packets
// fails the test.
std::vector<Framed> splitPackets(const std::vector<std::uint8_t>& stream) {
  std::vector<Framed> packets;
  std::size_t i = 0;
  while (i < stream.size()) {
    Framed p;
    p.header = stream[i++];
    const std::size_t width = (p.header & sfs2x::kHeaderBigSized) ? 4 : 2;
    if (i + width > stream.size()) break;
    std::size_t length = 0;
    for (std::size_t k = 0; k < width; ++k) length = (length << 8) | stream[i++];
    if (i + length > stream.size()) break;
    p.payload.assign(stream.begin() + static_cast<std::ptrdiff_t>(i), stream.begin() + static_cast<std::ptrdiff_t>(i + length));
    i += length;
    packets.push_back(std::move(p));
  }
  EXPECT_EQ(i, stream.size()) << "the capture ends inside a packet";
  return packets;
}

bool contains(const std::vector<std::uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(EncryptedMatch, NothingOfTheLoginOrTheTableCanBeReadOnTheWire) {
  auto settings = testSettings();
  settings.encryptedZones = {"NhaTranh"};
  MatchServer ms(fastMatch(), false, {}, settings);
  ms.account("player31");

  velmora::testing::FaultProxy proxy(ms.server.tcpPort());
  proxy.setCapture(true);
  ClientPlayer client("player31");
  client.connector().ForceEncryption(true, ms.server.httpsCertificate());
  client.connector().UseRemoteEncryption(false, ms.server.httpsPort());
  ASSERT_TRUE(client.enterZone(proxy.port(), "NhaTranh", kMatchDigest));
  ASSERT_TRUE(client.sitAt("g1b1"));
  const std::string secret = "hẹn gặp ở quán 42";
  client.request().SendPublicMessage(secret);
  client.request().RequestGameReady();
  ASSERT_TRUE(client.pumpUntil([&] { return client.money.has_value(); }, std::chrono::seconds(90)));
  EXPECT_NE(std::find(client.chat.begin(), client.chat.end(), secret), client.chat.end());
  client.connector().Disconnect();
  ASSERT_TRUE(client.pumpUntil([&] { return !client.connector().IsConnected(); }, std::chrono::seconds(5)));

  const auto up = proxy.capturedToServer();
  const auto down = proxy.capturedToClient();
  const auto sent = splitPackets(up);
  const auto received = splitPackets(down);
  ASSERT_GT(sent.size(), 5u);
  ASSERT_GT(received.size(), 20u);
  // Only the handshake and its answer go before the key; the answer holds the session token.
  for (const auto* packets : {&sent, &received}) {
    EXPECT_FALSE(packets->front().header & sfs2x::kHeaderEncrypted);
    for (std::size_t i = 1; i < packets->size(); ++i) {
      EXPECT_TRUE((*packets)[i].header & sfs2x::kHeaderEncrypted) << "packet " << i;
      EXPECT_EQ((*packets)[i].payload.size() % 16, 0u);
    }
  }
  const auto handshake = sfs2x::SFSObject::NewFromBinaryData(received.front().payload);
  const std::string token(sfs2x::Message::FromEnvelope(*handshake).params->GetUtfString("tk"));
  for (const std::string& text : {kMatchDigest, md5Hex(token + kMatchDigest), std::string("player31"), secret}) {
    EXPECT_FALSE(contains(up, text)) << text;
    EXPECT_FALSE(contains(down, text)) << text;
  }
}

}  // namespace
