/*
 * Serves the HTTPS port, from finding or making its certificate to answering requests and handing
 * over game links. HttpsServer loads the certificate pair into one TLS context and gives that
 * context to its listener, which starts a self-owning HttpsSession for an accepted socket. A
 * session shakes hands, then alternates between reading a request and writing an answer until an
 * error, a timeout or a request without keep-alive ends it. A WebSocket upgrade leaves that loop,
 * moving the stream and the gate's ticket to the game link. The TLS context and the GameServer are
 * held by reference, so both must outlive the sessions.
 */
#include "server/Https.h"

#include "server/GameServer.h"
#include "server/Log.h"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace velmora::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Frees an OpenSSL object with its own release function when the scope ends, so the throws in
// makeSelfSigned need no cleanup code. A null pointer is skipped, which lets a holder start empty
// and be filled later.
template <class T, void (*Free)(T*)>
struct Owned {
  T* p = nullptr;
  ~Owned() {
    if (p) Free(p);
  }
};

// Writes `text` to a new file only the server's user may read.
void writePrivate(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from where the last call stopped. A
  // result of zero or less counts as failure.
  while (done < text.size()) {
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // The mode given to open applies only when the file is created; this sets the same owner-only
  // mode on one that already existed.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace);
}

// The BIO keeps ownership of its buffer, so the bytes are copied out before it is freed.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

// A P-256 key and a ten-year certificate for the names a local client uses.
void makeSelfSigned(const std::string& certPath, const std::string& keyPath, const std::string& host) {
  Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> kctx{EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr)};
  Owned<EVP_PKEY, EVP_PKEY_free> key;
  // The order matters: the curve can be set only after keygen_init, and the first failing step
  // stops the chain. The last call allocates the key into the empty holder.
  if (!kctx.p || EVP_PKEY_keygen_init(kctx.p) != 1 ||
      EVP_PKEY_CTX_set_ec_paramgen_curve_nid(kctx.p, NID_X9_62_prime256v1) != 1 || EVP_PKEY_keygen(kctx.p, &key.p) != 1)
    throw std::runtime_error("cannot make a key for the HTTPS certificate");

  Owned<X509, X509_free> cert{X509_new()};
  if (!cert.p) throw std::runtime_error("cannot make the HTTPS certificate");
  // Versions count from zero, so 2 means X.509 v3, which the extensions below require.
  X509_set_version(cert.p, 2);
  std::uint64_t serial = 0;
  for (auto b : randomBytes(8)) serial = (serial << 8) | b;
  // Dropping the lowest bit of the 64 random ones leaves the top bit clear, so the serial encodes
  // as a positive number in at most eight bytes.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.p), serial >> 1);
  // Valid from an hour ago, so a client whose clock runs a little behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.p), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.p), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.p, key.p);
  X509_NAME* name = X509_get_subject_name(cert.p);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("velmora-server"), -1, -1, 0);
  // Issuer and subject are the same name, as a self-signed certificate needs.
  X509_set_issuer_name(cert.p, name);

  std::string names = "DNS:localhost,IP:127.0.0.1,IP:::1";
  // Adds the advertised host unless it is already listed or is the wildcard address, which no
  // client connects to by name. The prefix depends on whether it parses as an address: "game.lan"
  // does not, so it adds ",DNS:game.lan".
  if (!host.empty() && host != "localhost" && host != "127.0.0.1" && host != "::1" && host != "0.0.0.0") {
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    names += (ec ? ",DNS:" : ",IP:") + host;
  }
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert.p, cert.p, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, names}, std::pair{NID_basic_constraints, std::string("CA:TRUE")}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value.c_str());
    if (!ext) throw std::runtime_error("cannot name the HTTPS certificate's hosts");
    // X509_add_ext stores a copy, so the extension is still ours to free.
    X509_add_ext(cert.p, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // The signature covers the fields set above, so signing comes last. The call returns the
  // signature's size, and 0 on failure.
  if (X509_sign(cert.p, key.p, EVP_sha256()) == 0) throw std::runtime_error("cannot sign the HTTPS certificate");

  Owned<BIO, BIO_free_all> keyOut{BIO_new(BIO_s_mem())}, certOut{BIO_new(BIO_s_mem())};
  if (!keyOut.p || !certOut.p || PEM_write_bio_PrivateKey(keyOut.p, key.p, nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_X509(certOut.p, cert.p) != 1)
    throw std::runtime_error("cannot write the HTTPS certificate");
  writePrivate(keyPath, bioText(keyOut.p));
  writePrivate(certPath, bioText(certOut.p));
}

// One HTTPS connection: the TLS handshake, then requests until the client stops.
class HttpsSession : public std::enable_shared_from_this<HttpsSession> {
 public:
  HttpsSession(tcp::socket socket, ssl::context& tls, GameServer& game, AcceptGate::TicketPtr ticket)
      : stream_(std::move(socket), tls), game_(game), ticket_(std::move(ticket)) {}

  // Needs a shared_ptr to own the session already. From here the pending handler holds the
  // reference that keeps it alive; a handler that starts nothing new lets it go.
  void run() {
    beast::error_code ec;
    auto endpoint = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
    remote_ = ec ? "?" : endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
    // The session owns the ticket, so the callback holds it weakly; a strong reference would be a
    // cycle. Posting to the stream's executor keeps the close off the evicting call's own stack.
    ticket_->onEvict([weak = weak_from_this(), executor = stream_.get_executor()] {
      asio::post(executor, [weak] {
        if (auto self = weak.lock()) beast::get_lowest_layer(self->stream_).close();
      });
    });
    beast::get_lowest_layer(stream_).expires_after(game_.settings().httpHeaderTimeout);
    stream_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
      if (ec) {
        logLine("https " + self->remote_ + " handshake failed: " + ec.message());
        return;
      }
      self->read();
    });
  }

 private:
  void read() {
    // A parser serves one message, so a new one is built per request, while buffer_ stays because
    // it may already hold the start of the next.
    parser_.emplace();
    parser_->body_limit(1024);
    // One deadline covers the wait for a request, its header and body, and the writing of the
    // answer; an idle keep-alive connection ends by it too.
    beast::get_lowest_layer(stream_).expires_after(game_.settings().httpHeaderTimeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      auto request = self->parser_->release();
      // A game client on wss: the connection becomes its game link.
      if (beast::websocket::is_upgrade(request) && request.target() == "/BlueBox/websocket") {
        // The request deadline must not follow the stream into a long-lived game link.
        beast::get_lowest_layer(self->stream_).expires_never();
        return startSecureWebSocket(std::move(self->stream_), std::move(request), self->game_, std::move(self->ticket_));
      }
      self->answer(request);
    });
  }

  // Starts from 404 and lets the key exchange path override it. Method and form are checked before
  // issueSessionKey, so a malformed request does not use up the token's single key.
  void answer(const http::request<http::string_body>& request) {
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(request.version());
    response->set(http::field::server, "velmora-server");
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->result(http::status::not_found);
    response->body() = "not found";
    if (request.target() == "/BlueBox/CryptoManager") {
      if (request.method() != http::verb::post) {
        response->result(http::status::method_not_allowed);
        response->body() = "POST only";
      } else if (auto token = formField(request.body(), "SessToken"); !token || token->empty()) {
        response->result(http::status::bad_request);
        response->body() = "SessToken missing";
      } else if (auto key = game_.issueSessionKey(*token)) {
        response->result(http::status::ok);
        response->body() = std::move(*key);
      } else {
        response->result(http::status::forbidden);
        response->body() = "unknown or used session token";
      }
    }
    // The target and the status only: the body holds the token and the answer the key.
    logLine("https " + remote_ + " " + std::string(request.target().substr(0, 120)) + " " +
            std::to_string(response->result_int()));
    response->keep_alive(request.keep_alive());
    // Sets Content-Length from the body, so it must follow the last change to it.
    response->prepare_payload();
    // The write refers to the response without copying it; the captured pointer keeps it alive
    // until the handler runs.
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
      if (ec || !response->keep_alive()) return self->close();
      self->read();
    });
  }

  // Returns the first field with this name. For "a=1&SessToken=xyz" the first pair fails, the text
  // up to the '&' is dropped, and "xyz" is returned. The strict size test keeps the '=' lookup in
  // range; "SessToken=" gives an empty text, which answer refuses.
  static std::optional<std::string> formField(std::string_view body, std::string_view name) {
    while (!body.empty()) {
      const auto amp = body.find('&');
      const std::string_view pair = body.substr(0, amp);
      if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
        return std::string(pair.substr(name.size() + 1));
      if (amp == std::string_view::npos) break;
      body.remove_prefix(amp + 1);
    }
    return std::nullopt;
  }

  // Gives the TLS closing exchange one second, so a silent peer cannot hold the connection, then
  // closes the socket whatever the outcome.
  void close() {
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(1));
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->stream_).socket().close(ignored);
    });
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  GameServer& game_;
  AcceptGate::TicketPtr ticket_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string remote_;
};

class HttpsListener : public Listener {
 public:
  HttpsListener(asio::io_context& io, AcceptGate& gate, ssl::context& tls, GameServer& game)
      : Listener(io, gate, "https", "the key exchange's HTTPS port, --https-port"), tls_(tls), game_(game) {}

 private:
  void startLink(tcp::socket socket, AcceptGate::TicketPtr ticket, NetworkThreads::Lane*) override {
    std::make_shared<HttpsSession>(std::move(socket), tls_, game_, std::move(ticket))->run();
  }
  ssl::context& tls_;
  GameServer& game_;
};

}  // namespace

CertificateFiles ensureCertificate(const ServerSettings& settings) {
  if (!settings.httpsCertificate.empty() || !settings.httpsKey.empty()) {
    if (settings.httpsCertificate.empty() || settings.httpsKey.empty())
      throw std::runtime_error("--https-cert and --https-key go together");
    return {settings.httpsCertificate, settings.httpsKey, false};
  }
  CertificateFiles files{settings.dataDir + "/https-cert.pem", settings.dataDir + "/https-key.pem", false};
  std::error_code ec;
  // Reuses the pair only when both files exist. If either is missing both are made again, since a
  // certificate fits only its own key. A lookup error counts as missing.
  if (std::filesystem::is_regular_file(files.certificate, ec) && std::filesystem::is_regular_file(files.key, ec))
    return files;
  makeSelfSigned(files.certificate, files.key, settings.advertisedHost());
  files.generated = true;
  return files;
}

HttpsServer::HttpsServer(asio::io_context& io, const ServerSettings& settings, GameServer& game)
    : settings_(settings), tls_(ssl::context::tls_server), gate_(connectionBudgets(settings).web, connectionBudgets(settings).webPerAddress) {
  files_ = ensureCertificate(settings);
  // With these switched off, TLS 1.2 is the oldest version accepted.
  tls_.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                   ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  try {
    // The certificate goes in first, so loading the key also checks that the two match.
    tls_.use_certificate_chain_file(files_.certificate);
    tls_.use_private_key_file(files_.key, ssl::context::pem);
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("cannot use the HTTPS certificate " + files_.certificate + ": " + e.code().message());
  }
  // Declared after the context and the gate it refers to, the listener is destroyed before them.
  listener_ = std::make_unique<HttpsListener>(io, gate_, tls_, game);
}

HttpsServer::~HttpsServer() = default;

void HttpsServer::start() {
  listener_->start(settings_.host, settings_.httpsPort);
  if (files_.generated) logLine("made a self-signed HTTPS certificate: " + files_.certificate);
}

void HttpsServer::stop() { listener_->stop(); }

std::uint16_t HttpsServer::port() const { return listener_->port(); }

}  // namespace velmora::server
