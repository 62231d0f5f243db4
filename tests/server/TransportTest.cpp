/*
 * Talks to a running server over real loopback sockets, by raw TCP, HTTP and WebSocket. Each test
 * starts its own RunningServer, with adjusted settings where a limit matters, and asks it for the
 * port to connect to. The game links carry the same packets over TCP and WebSocket: a handshake
 * returns a token, and the login that follows sends a hash made with that token, so the handshake
 * has to come first.
 */
#include "ServerFixture.h"
#include "TestClient.h"

#include "platform/sfs2x/codec/PacketCodec.h"
#include "server/Crypto.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#ifdef VELMORA_HAVE_GAMECONFIG
#include "screens/GameConfig.h"
#endif
#include <rapidjson/document.h>

#include <array>
#include <thread>
#include <vector>

using namespace velmora::server;
using namespace velmora::server::testing;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace sfs = velmora::sfs2x;
using tcp = boost::asio::ip::tcp;

namespace {

// Makes one blocking request on a connection of its own and returns the response whatever its
// status, so callers check the status themselves. The calls take no error_code, so a failed
// connect, write or read throws and fails the test.
http::response<http::string_body> get(std::uint16_t port, const std::string& target) {
  boost::asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  stream.expires_after(std::chrono::seconds(5));
  http::request<http::string_body> request(http::verb::get, target, 11);
  request.set(http::field::host, "127.0.0.1");
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  return response;
}

// Links read on network threads and hand their bytes to the game thread, pausing while too many
// wait there: clients pouring requests in faster than they are taken, all at once, still get an
// answer to every one.
TEST(Transport, EveryRequestIsAnsweredWhenSeveralLinksPourThemInAtOnce) {
  auto settings = testSettings();
  settings.requestRate = settings.requestBurst = 1e9;  // the rate limit is not what is tested
  settings.netThreads = 2;
  RunningServer server(settings);
  constexpr int kClients = 3, kPings = 15000;  // each client's pings are well past the pause
  sfs::Message ping;
  ping.controller = 0;
  ping.action = 29;
  ping.params = sfs::SFSObject::NewInstance();
  // The ping is encoded once and its bytes are repeated back to back, so the server has to find
  // the packet borders in the stream itself. Pings carry no number of their own, which is why
  // answers are counted rather than matched: 3 * 15000 = 45000 in all.
  const auto one = sfs::EncodePacket(ping, sfs::PacketSettings{1024, 1 << 20});
  std::vector<std::uint8_t> burst;
  for (int i = 0; i < kPings; ++i) burst.insert(burst.end(), one.begin(), one.end());

  // Sized before the threads start and never resized, with each thread writing only its own
  // element, so no lock is needed. The counts are read after all threads have been joined.
  std::vector<int> answered(kClients, 0);
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k) {
    clients.emplace_back([&, k] {
      TestClient c(server.tcpPort());
      // A failed login leaves this client's count at 0, which the comparison after the joins
      // reports.
      if (!c.guestLogin()) return;
      // This write blocks until the whole burst has been handed to the socket, and no answer is
      // read before then. Afterwards nextSystem gives up when the link closes or stays silent for
      // five seconds, so a lost answer ends in a short count and not in a hang.
      c.sendRaw(burst);
      while (answered[k] < kPings && c.nextSystem(29)) ++answered[k];
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered, std::vector<int>(kClients, kPings));
}

TEST(Transport, RemoteConfigOverHttpIsAcceptedByTheClientParser) {
  RunningServer server;
  auto response = get(server.httpPort(), "/qmv.txt");
  ASSERT_EQ(response.result_int(), 200u);
#ifdef VELMORA_HAVE_GAMECONFIG
  // The client's own parser reads the text where it is built in, so a change of format that would
  // break clients fails here. Otherwise the test falls back to plain JSON and checks just the
  // port.
  auto config = GameConfig::parse(response.body(), "1.0.12");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->host, "127.0.0.1");
  EXPECT_EQ(config->port, server.tcpPort());
  EXPECT_EQ(config->name, "Authen");
  EXPECT_TRUE(config->pmE);
  EXPECT_TRUE(config->isLoaded());
  EXPECT_FALSE(config->shouldUpdate(12));
#else
  rapidjson::Document doc;
  doc.Parse(response.body().c_str());
  ASSERT_TRUE(doc.IsObject());
  EXPECT_EQ(doc["port"].GetInt(), server.tcpPort());
#endif
}

TEST(Transport, WebSocketCarriesOnePacketPerBinaryMessage) {
  RunningServer server;
  boost::asio::io_context io;
  websocket::stream<beast::tcp_stream> ws(io);
  beast::get_lowest_layer(ws).connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server.wsPort()));
  beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(5));
  ws.handshake("127.0.0.1", "/BlueBox/websocket");
  // Beast marks outgoing messages as text unless told otherwise, and packet bytes need not be
  // valid UTF-8.
  ws.binary(true);

  // Sends one packet and takes the very next message as its reply, so it suits only requests that
  // are answered before anything else is sent.
  auto exchange = [&](std::int16_t action, sfs::SFSObjectPtr params) {
    sfs::Message m;
    m.action = action;
    m.params = params;
    ws.write(boost::asio::buffer(sfs::EncodePacket(m, {})));
    beast::flat_buffer buffer;
    ws.read(buffer);
    sfs::SFSObjectPtr root;
    // The reader is new for each reply, so a packet spread over two messages would not be put
    // together: the whole of it has to be in one.
    sfs::PacketReader reader;
    auto data = buffer.cdata();
    reader.Feed(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), data.size()),
                [&](sfs::SFSObjectPtr r) { root = r; });
    return sfs::Message::FromEnvelope(*root);
  };
  auto hello = sfs::SFSObject::NewInstance();
  hello->PutUtfString("api", "1.8.6");
  hello->PutUtfString("cl", "JavaScript");
  auto handshake = exchange(0, hello);
  const std::string token(handshake.params->GetUtfString("tk"));
  EXPECT_EQ(token.size(), 32u);

  auto login = sfs::SFSObject::NewInstance();
  login->PutUtfString("zn", "Authen");
  login->PutUtfString("un", "");
  // The token goes in front of the guest password before hashing, as in TestClient::login, so the
  // text sent differs from session to session.
  login->PutUtfString("pw", md5Hex(token + "g"));
  auto reply = exchange(1, login);
  EXPECT_EQ(reply.action, 1);
  EXPECT_FALSE(reply.params->ContainsKey("ec"));
  EXPECT_EQ(reply.params->GetUtfString("zn"), "Authen");
}

TEST(Transport, WebSocketElsewhereThanTheGamePathIsRefused) {
  RunningServer server;
  boost::asio::io_context io;
  websocket::stream<beast::tcp_stream> ws(io);
  beast::get_lowest_layer(ws).connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server.wsPort()));
  beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(5));
  beast::error_code ec;
  // The TCP connection is already open, so it is the upgrade that gets refused. Passing ec keeps
  // the refusal from being thrown.
  ws.handshake("127.0.0.1", "/other", ec);
  EXPECT_TRUE(ec);
}

// Links that may carry no more than TCP ones, and that may not sit half-open.
TEST(Transport, WebSocketHoldsToTheTcpLimitsOfSizeAndHandshakeTime) {
  auto settings = testSettings();
  settings.handshakeTimeout = std::chrono::milliseconds(300);
  RunningServer server(settings);
  const auto ws = tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server.wsPort());

  // A message past the packet limit closes the link (it used to be taken up to 1 MiB).
  {
    boost::asio::io_context io;
    websocket::stream<beast::tcp_stream> link(io);
    beast::get_lowest_layer(link).connect(ws);
    beast::get_lowest_layer(link).expires_after(std::chrono::seconds(5));
    link.handshake("127.0.0.1", "/BlueBox/websocket");
    link.binary(true);
    const std::vector<std::uint8_t> big(settings.maxMessageSize + 64, 0x80);
    beast::error_code ec;
    link.write(boost::asio::buffer(big), ec);
    beast::flat_buffer buffer;
    // The write can succeed although the message is too long, since it is done once the bytes are
    // handed to the socket; the closed link then shows in the read. After a failed write the read
    // is skipped, as ec already holds the error.
    if (!ec) link.read(buffer, ec);
    EXPECT_TRUE(ec);
  }

  // Half an upgrade request, an upgrade with no game handshake after it: both go within the
  // handshake time, not when the WebSocket layer's own timers run out.
  for (bool upgraded : {false, true}) {
    boost::asio::io_context io;
    websocket::stream<beast::tcp_stream> link(io);
    beast::get_lowest_layer(link).connect(ws);
    beast::get_lowest_layer(link).expires_after(std::chrono::seconds(5));
    if (upgraded) {
      link.handshake("127.0.0.1", "/BlueBox/websocket");
    } else {
      // The blank line that ends the headers is left out, so the request stays incomplete. It is
      // written to the socket underneath because the WebSocket stream has not been opened.
      const std::string partial = "GET /BlueBox/websocket HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      boost::asio::write(beast::get_lowest_layer(link).socket(), boost::asio::buffer(partial));
    }
    const auto t0 = std::chrono::steady_clock::now();
    beast::error_code ec;
    // Whatever the server still sends is thrown away; the loop ends at the first error, such as
    // the end of the stream when the server closes the link.
    std::array<char, 256> sink{};
    while (!ec) beast::get_lowest_layer(link).socket().read_some(boost::asio::buffer(sink), ec);
    // With a limit of 300 ms, two seconds leave room for a slow machine. The value printed on
    // failure tells which of the two cases it was.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << upgraded;
    EXPECT_NE(ec, beast::error::timeout) << upgraded;
  }
}

}  // namespace
