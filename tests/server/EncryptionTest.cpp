// Encrypted packets end to end: the server's HTTPS key exchange, zones that refuse clear logins,
// and the client API fetching its key, with every way the exchange can go wrong failing the
// connection with its reason.
#include "ServerFixture.h"
#include "TestClient.h"

#include "platform/sfs2x/Requests.h"
#include "platform/sfs2x/SFSEvent.h"
#include "platform/sfs2x/SmartFox.h"
#include "server/Https.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

using namespace velmora::server;
using namespace velmora::server::testing;
namespace sfs = velmora::sfs2x;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// What the key exchange tests look at in an HTTP response: the status tells the refusals apart,
// and the body carries the key.
struct Answer {
  unsigned status = 0;
  std::string body;
};

// One HTTPS request to 127.0.0.1, the certificate checked against caFile.
Answer httpsRequest(std::uint16_t port, const std::string& caFile, http::verb method, const std::string& target,
                    const std::string& body) {
  // Blocking from start to end. The calls take no error_code, so a failed connection or a
  // certificate that doesn't verify throws and fails the calling test.
  asio::io_context io;
  ssl::context tls(ssl::context::tls_client);
  tls.load_verify_file(caFile);
  tls.set_verify_mode(ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(io, tls);
  stream.set_verify_callback(ssl::host_name_verification("127.0.0.1"));
  beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(5));
  beast::get_lowest_layer(stream).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  stream.handshake(ssl::stream_base::client);
  http::request<http::string_body> request(method, target, 11);
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::content_type, "application/x-www-form-urlencoded");
  request.body() = body;
  // Derives Content-Length from the body, so it has to come after the body is set.
  request.prepare_payload();
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  return {response.result_int(), response.body()};
}

// "*" stands for every zone. A test that names zones instead, such as {"Authen"}, requires
// encryption just there.
ServerSettings encryptedSettings(std::vector<std::string> zones = {"*"}) {
  auto s = testSettings();
  s.encryptedZones = std::move(zones);
  return s;
}

// Events of one client object, recorded on its network thread.
class Recorder {
 public:
  // The listeners capture `this`, so the recorder must outlive the client it is attached to.
  void attach(sfs::SmartFox& client) {
    for (auto type : {sfs::SFSEvent::CONNECTION, sfs::SFSEvent::CONNECTION_LOST, sfs::SFSEvent::LOGIN,
                      sfs::SFSEvent::LOGIN_ERROR})
      client.AddEventListener(type, [this](const sfs::SFSEvent& e) {
        // The network thread writes the queue while the test thread waits in next(), so both go
        // through the mutex.
        std::lock_guard lock(mutex_);
        events_.push_back(e);
        changed_.notify_all();
      });
  }
  // Hands out events oldest first, each once. The predicate looks at the queue, so an event that
  // arrived before the call is returned at once. After the timeout the result is empty, which
  // callers must check before using it.
  std::optional<sfs::SFSEvent> next(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !events_.empty(); })) return std::nullopt;
    auto e = std::move(events_.front());
    events_.pop_front();
    return e;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<sfs::SFSEvent> events_;
};

// `events` is declared before `fox`, so it is destroyed after it and the listeners don't outlast
// the recorder they point to.
struct Client {
  Recorder events;
  sfs::SmartFox fox;
  explicit Client(std::optional<sfs::EncryptionSettings> encryption) {
    // Attached before a test can call Connect, so the first CONNECTION event can't be missed.
    events.attach(fox);
    // Events are delivered straight from the network thread. In the thread-safe mode they would
    // wait in a queue for the application to process them, which nothing here does.
    fox.ThreadSafeMode(false);
    if (encryption) fox.SetEncryption(*encryption);
  }
};

// A stand-in for the key exchange that answers every request with one fixed reply.
class FakeKeyExchange {
 public:
  // Port 0 picks a free port, which port() reports. Both TLS files must be loaded before the first
  // handshake.
  FakeKeyExchange(const CertificateFiles& files, unsigned status, std::string body)
      : tls_(ssl::context::tls_server), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}), status_(status),
        body_(std::move(body)) {
    tls_.use_certificate_chain_file(files.certificate);
    tls_.use_private_key_file(files.key, ssl::context::pem);
    // The accept has to be pending before the thread starts, or run() would find no work and
    // return at once.
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~FakeKeyExchange() {
    // Stop, then join: io_ must be idle before the members go, and destroying a thread that is
    // still joinable would end the program.
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  // Holds all that the asynchronous steps of one connection use. Each handler captures the shared
  // pointer, so the session lives until its last step has finished.
  struct Session {
    Session(tcp::socket s, ssl::context& tls) : stream(std::move(s), tls) {}
    beast::ssl_stream<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
  };
  // Runs handshake, read and write for one connection as a chain, and listens again at once
  // without waiting for that chain. An error in a step ends that connection only; an error in
  // accepting ends the loop.
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      auto s = std::make_shared<Session>(std::move(socket), tls_);
      s->stream.async_handshake(ssl::stream_base::server, [this, s](boost::system::error_code ec) {
        if (ec) return;
        // The request is read in full but not looked at, so any path, method or token gets the
        // same reply.
        http::async_read(s->stream, s->buffer, s->request, [this, s](boost::system::error_code ec, std::size_t) {
          if (ec) return;
          s->response.result(status_);
          s->response.body() = body_;
          s->response.prepare_payload();
          // The empty handler still matters: its capture keeps the response alive until it is
          // written. Letting go of it then closes the connection.
          http::async_write(s->stream, s->response, [s](boost::system::error_code, std::size_t) {});
        });
      });
      accept();
    });
  }
  asio::io_context io_;
  ssl::context tls_;
  tcp::acceptor acceptor_;
  unsigned status_;
  std::string body_;
  std::thread thread_;
};

// A certificate pair of its own, made as the server makes one, in a folder of its own.
struct OtherCertificate {
  // Serves two purposes: FakeKeyExchange presents the pair, and clients name its certificate as
  // their CA file. The object must stay alive while a client may still read that file.
  ServerSettings settings = testSettings();
  CertificateFiles files;
  OtherCertificate() {
    std::filesystem::create_directories(settings.dataDir);
    files = ensureCertificate(settings);
  }
  ~OtherCertificate() { std::filesystem::remove_all(settings.dataDir); }
};

TEST(Encryption, TheKeyExchangeGivesOneKeyToEachLiveSession) {
  RunningServer server(encryptedSettings());
  // The certificate is self-signed, so it is also the authority the requests check it against.
  const std::string ca = server.httpsCertificate();
  namespace fs = std::filesystem;
  // Self-signed on first start, kept private in the data folder.
  for (const std::string& file : {ca, fs::path(ca).parent_path().string() + "/https-key.pem"})
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << file;

  // Stays connected for the whole test, since its token is good only while its session lives. The
  // handshake alone yields the token; no login is needed.
  TestClient c(server.tcpPort());
  const std::string token = c.handshake();
  const auto post = [&](const std::string& body) {
    return httpsRequest(server.httpsPort(), ca, http::verb::post, "/BlueBox/CryptoManager", body);
  };
  const Answer first = post("SessToken=" + token);
  EXPECT_EQ(first.status, 200u);
  // A body that isn't a usable key converts to false here.
  EXPECT_TRUE(sfs::PacketCipher::FromBase64(first.body));
  EXPECT_EQ(post("SessToken=" + token).status, 403u) << "a token's key is given once";
  // A token no session was given gets the same 403 as one already used. A body without SessToken
  // is a different mistake and gets 400.
  EXPECT_EQ(post("SessToken=7a3c1e5b9d2f4a6c8e0b1d3f5a7c9e1b").status, 403u);
  EXPECT_EQ(post("Other=1").status, 400u);
  EXPECT_EQ(httpsRequest(server.httpsPort(), ca, http::verb::get, "/BlueBox/CryptoManager", "").status, 405u);
  EXPECT_EQ(httpsRequest(server.httpsPort(), ca, http::verb::post, "/qmv.txt", "").status, 404u);

  // The token of a session that has gone is refused too.
  std::string gone;
  {
    TestClient d(server.tcpPort());
    gone = d.handshake();
  }
  // The server learns of the closed link a little later, so this polls for up to 200 x 10 ms = 2 s
  // until one session is left, which is c.
  for (int i = 0; i < 200 && server.onServer([](GameServer& g) { return g.sessionCount(); }) > 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(post("SessToken=" + gone).status, 403u);

  // A clear login to a zone that requires encryption is refused with the protocol's error.
  TestClient clear(server.tcpPort());
  const auto refused = clear.guestLogin();
  ASSERT_TRUE(refused);
  // The same code the client library reports as errorCode for a clear login in the next test.
  EXPECT_EQ(refused->GetShort("ec"), 28);
}

TEST(Encryption, TheClientLogsInOverAnEncryptedLinkAndAClearOneIsRefused) {
  RunningServer server(encryptedSettings({"Authen"}));
  // The three values are the switch, the port of the key exchange and the CA file used to check
  // it.
  Client secure(sfs::EncryptionSettings{true, server.httpsPort(), server.httpsCertificate()});
  secure.fox.Connect("127.0.0.1", server.tcpPort());
  auto connected = secure.events.next();
  ASSERT_TRUE(connected);
  // The streamed part is evaluated only when the assertion fails, so errorMessage is not
  // dereferenced on success.
  ASSERT_TRUE(connected->Get<bool>("success")) << *connected->Find<std::string>("errorMessage");
  EXPECT_TRUE(secure.fox.IsEncrypted());
  // A guest login: an empty name with the password "g".
  secure.fox.Send(sfs::LoginRequest("", "g", "Authen"));
  auto login = secure.events.next();
  ASSERT_TRUE(login);
  EXPECT_EQ(login->Type(), "LOGIN");

  Client clear(std::nullopt);
  clear.fox.Connect("127.0.0.1", server.tcpPort());
  // A clear link connects normally. The zone turns it down at login, not before.
  ASSERT_TRUE(clear.events.next());
  EXPECT_FALSE(clear.fox.IsEncrypted());
  clear.fox.Send(sfs::LoginRequest("", "g", "Authen"));
  auto error = clear.events.next();
  ASSERT_TRUE(error);
  ASSERT_EQ(error->Type(), "LOGIN_ERROR");
  EXPECT_EQ(error->Get<std::int16_t>("errorCode"), 28);
}

TEST(Encryption, AKeyExchangeThatFailsFailsTheConnectionWithItsReason) {
  RunningServer server(encryptedSettings());
  OtherCertificate other;
  FakeKeyExchange notBase64(other.files, 200, "<html>ok</html>");
  // 44 characters with two padding signs decode to 33 - 2 = 31 bytes, one short of a key. With a
  // single sign, as in the next line, it is 32.
  FakeKeyExchange shortKey(other.files, 200, "K34VFiiu0qar9xWICc9PPAABAgMEBQYHCAkKCwwNDg==");
  // The body is a well-formed key, so only the status can be the cause of the failure.
  FakeKeyExchange refused(other.files, 500, "K34VFiiu0qar9xWICc9PPAABAgMEBQYHCAkKCwwNDg8=");
  // Bound and released again, which leaves a port number that was free a moment ago and has no
  // listener.
  std::uint16_t closedPort;
  {
    asio::io_context io;
    tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    closedPort = probe.local_endpoint().port();
  }
  struct Case {
    const char* what;
    std::uint16_t port;
    std::string caFile;
    const char* reason;
  };
  // The first row pairs the real server with a foreign CA file, so the certificate check fails.
  // The fake exchanges present the certificate their rows trust, so TLS succeeds there and the
  // reply itself is judged.
  const Case cases[] = {
      {"a certificate the CA file does not vouch for", server.httpsPort(), other.files.certificate, "not trusted"},
      {"no such CA file", server.httpsPort(), other.settings.dataDir + "/none.pem", "certificate authorities"},
      {"nothing on the HTTPS port", closedPort, other.files.certificate, "cannot reach"},
      {"an answer that is not base64", notBase64.port(), other.files.certificate, "base64 of 32 bytes"},
      {"base64 of 31 bytes", shortKey.port(), other.files.certificate, "base64 of 32 bytes"},
      {"an error status", refused.port(), other.files.certificate, "HTTP 500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Client client(sfs::EncryptionSettings{true, c.port, c.caFile});
    // The game port is the same in all rows. Only the key exchange behind it differs, so the link
    // itself opens and the exchange decides.
    client.fox.Connect("127.0.0.1", server.tcpPort());
    auto connected = client.events.next();
    ASSERT_TRUE(connected);
    // A failed exchange is reported as a CONNECTION event without success, not as a lost
    // connection, because the application was never told that it was connected.
    EXPECT_EQ(connected->Type(), "CONNECTION");
    EXPECT_FALSE(connected->Get<bool>("success"));
    const auto* reason = connected->Find<std::string>("errorMessage");
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find(c.reason), std::string::npos) << *reason;
    EXPECT_FALSE(client.fox.IsConnected());
  }

  // A key the server never gave: the client's first encrypted packet is unreadable there, and
  // the link goes without a login.
  FakeKeyExchange foreign(other.files, 200, "K34VFiiu0qar9xWICc9PPAABAgMEBQYHCAkKCwwNDg8=");
  Client client(sfs::EncryptionSettings{true, foreign.port(), other.files.certificate});
  client.fox.Connect("127.0.0.1", server.tcpPort());
  auto connected = client.events.next();
  // The key has the right form, so the client can't tell at this point that the server doesn't
  // know it.
  ASSERT_TRUE(connected && connected->Get<bool>("success"));
  client.fox.Send(sfs::LoginRequest("", "g", "Authen"));
  auto lost = client.events.next();
  ASSERT_TRUE(lost);
  // As the very next event, this also shows that neither LOGIN nor LOGIN_ERROR came first.
  EXPECT_EQ(lost->Type(), "CONNECTION_LOST");
}

// The stronger way for clients that can: WebSocket over TLS on the HTTPS port. Its packets need
// no key of their own, and a zone that requires encryption takes its logins.
TEST(Encryption, AWssLinkOnTheHttpsPortCountsAsEncrypted) {
  RunningServer server(encryptedSettings());
  asio::io_context io;
  ssl::context tls(ssl::context::tls_client);
  tls.load_verify_file(server.httpsCertificate());
  tls.set_verify_mode(ssl::verify_peer);
  // Three layers, opened from the inside out: TCP connect, TLS handshake, then the WebSocket
  // upgrade. next_layer() is the TLS stream and get_lowest_layer() the TCP one.
  beast::websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(io, tls);
  ws.next_layer().set_verify_callback(ssl::host_name_verification("127.0.0.1"));
  beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(5));
  beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.httpsPort()));
  ws.next_layer().handshake(ssl::stream_base::client);
  ws.handshake("127.0.0.1", "/BlueBox/websocket");
  ws.binary(true);
  sfs::PacketReader reader;
  // Sends one request and reads frames until a whole message is decoded. It doesn't match the
  // reply to the request, so calls must follow one another. The reader is shared between calls and
  // keeps the bytes of an unfinished packet.
  auto exchange = [&](std::int16_t action, sfs::SFSObjectPtr params) {
    sfs::Message m{sfs::controller::kSystem, action, std::move(params)};
    // Default packet settings: the packet is written without a cipher, since TLS encrypts the
    // link.
    ws.write(asio::buffer(sfs::EncodePacket(m, sfs::PacketSettings{})));
    std::optional<sfs::Message> reply;
    while (!reply) {
      beast::flat_buffer buffer;
      ws.read(buffer);
      reader.Feed({static_cast<const std::uint8_t*>(buffer.data().data()), buffer.size()},
                  [&](sfs::SFSObjectPtr root) { reply = sfs::Message::FromEnvelope(*root); });
    }
    return *reply;
  };
  auto hello = sfs::SFSObject::NewInstance();
  hello->PutUtfString("api", "1.8.6");
  const auto handshake = exchange(sfs::action::kHandshake, hello);
  const std::string token(handshake.params->GetUtfString("tk"));
  auto login = sfs::SFSObject::NewInstance();
  login->PutUtfString("zn", "Authen");
  login->PutUtfString("un", "");
  // The password is hashed together with the session token, so the value sent differs from session
  // to session. The token must therefore come from this link's own handshake.
  login->PutUtfString("pw", md5Hex(token + "g"));
  const auto answer = exchange(sfs::action::kLogin, login);
  EXPECT_FALSE(answer.params->ContainsKey("ec"));
  EXPECT_TRUE(answer.params->ContainsKey("id"));
  // TLS already carries it: no packet key for this session.
  EXPECT_EQ(httpsRequest(server.httpsPort(), server.httpsCertificate(), http::verb::post, "/BlueBox/CryptoManager",
                         "SessToken=" + token)
                .status,
            403u);
}

}  // namespace
