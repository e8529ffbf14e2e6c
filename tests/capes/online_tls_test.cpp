// The session's WebSocket over TLS: a loopback "wss" server with a
// certificate made for the test, trusted through SSL_CERT_FILE as the system
// store would be. A certificate the store does not hold, or one for another
// name, stops the connection before anything is sent.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdlib>
#include <thread>

#include "capes/online_fixture.h"
#include "support/temp_dir.h"

namespace tesk::capes {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

// A certificate and key for the given subject alternative name, made with the openssl program.
bool make_certificate(const test::TempDir& dir, const std::string& name, const std::string& alt_name) {
  // Makes a self-signed certificate that is valid for one day. With -nodes the key has no
  // passphrase, so the server can load it unattended. The subjectAltName is what the client
  // compares with the host it connects to, and its prefix, "IP:" or "DNS:", decides which sort of
  // name matches.
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + alt_name +
                              " -addext subjectAltName=" + alt_name + " -keyout '" + (dir / (name + ".key")).string() +
                              "' -out '" + (dir / (name + ".pem")).string() + "' >/dev/null 2>&1";
  // A missing program also ends in a non-zero status from the shell, so the caller can skip the
  // tests in both cases.
  return std::system(command.c_str()) == 0;
}

// Accepts one TLS WebSocket and sends a rate-limit refusal as its first message.
class TlsSessionServer {
 public:
  // Port 0 lets the system pick a free port. The acceptor already listens when its constructor is
  // done, so url() is valid and a client can connect even before the thread reaches accept.
  TlsSessionServer(const std::filesystem::path& certificate, const std::filesystem::path& key)
      : context_(ssl::context::tls_server), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    context_.use_certificate_chain_file(certificate.string());
    context_.use_private_key_file(key.string(), ssl::context::pem);
    // Started last, because serve() uses the certificate and key loaded just above.
    thread_ = std::thread([this] { serve(); });
  }
  ~TlsSessionServer() {
    boost::system::error_code ignored;
    tcp::socket wake(io_);
    wake.connect(acceptor_.local_endpoint(), ignored);  // in case nobody came
    // serve() works with the io_context, the TLS context and the acceptor, so the thread has to
    // end before those members are destroyed.
    thread_.join();
  }

  [[nodiscard]] std::string url() const {
    return "https://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  [[nodiscard]] bool upgraded() const { return upgraded_.load(); }

 private:
  // Runs once on the server's thread: accept, TLS handshake, WebSocket upgrade, refusal. A client
  // that rejects the certificate makes the TLS handshake fail, and the function returns with
  // upgraded_ still false.
  void serve() {
    boost::system::error_code ec;
    tcp::socket socket(io_);
    acceptor_.accept(socket, ec);
    if (ec) return;
    websocket::stream<ssl::stream<tcp::socket>> ws(std::move(socket), context_);
    ws.next_layer().handshake(ssl::stream_base::server, ec);
    if (ec) return;
    ws.accept(ec);
    if (ec) return;
    // Set before the refusal is written, so a client that has received the refusal is sure to find
    // it true.
    upgraded_ = true;
    ws.text(true);
    ws.write(asio::buffer(std::string(R"({"type":"error","code":"RATE_LIMIT","retryAfter":9})")), ec);
    // Reading until an error keeps the connection open while the client takes in the refusal, and
    // ends when the client closes.
    boost::beast::flat_buffer buffer;
    while (!ec) ws.read(buffer, ec);
  }

  asio::io_context io_;
  ssl::context context_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  // Written by the server's thread and read by the test's, hence atomic.
  std::atomic<bool> upgraded_{false};
};

class OnlineTlsTest : public ::testing::Test {
 protected:
  // The certificates are made anew for each test. Skipping here keeps the test body from running,
  // so a machine without the openssl program reports a skip and not a failure.
  void SetUp() override {
    if (!make_certificate(dir_, "loopback", "IP:127.0.0.1") || !make_certificate(dir_, "other", "DNS:other.example")) {
      GTEST_SKIP() << "the openssl program could not make a test certificate";
    }
  }

  // Connects without a session store. The join address points at the same server, but it is not
  // reached, because the refusal arrives in place of the challenge.
  SessionResult<ConnectedSocket> connect_to(const TlsSessionServer& server) {
    OnlineServices services;
    services.endpoints = [url = server.url()] { return OnlineEndpoints{url, url + "/join", url}; };
    services.handshake_timeout = std::chrono::seconds(5);
    return connect_online_session(services, steve(), std::vector<std::string>{"cape_library_v1"});
  }

  test::TempDir dir_;
};

TEST_F(OnlineTlsTest, ATrustedCertificateForTheAddressCarriesTheSession) {
  TlsSessionServer server(dir_ / "loopback.pem", dir_ / "loopback.key");
  // A self-signed certificate is its own issuer, so naming it as the store is enough to trust it.
  // The variable must be set before the connection is made.
  const test::ScopedEnv trust("SSL_CERT_FILE", (dir_ / "loopback.pem").c_str());
  const auto result = connect_to(server);
  ASSERT_FALSE(result);
  // The refusal came over the encrypted WebSocket.
  EXPECT_EQ(result.error().kind, SessionErrorKind::RateLimited) << result.error().reason;
  // The 9 can come only from the server's message, since a rate limit without seconds would give
  // 60.
  EXPECT_EQ(result.error().retryAfter, 9u);
  EXPECT_TRUE(server.upgraded());
}

TEST_F(OnlineTlsTest, AnUntrustedCertificateOrAnotherNameStopsTheConnection) {
  {
    // The certificate names the right address, but the store holds only the other one, so the
    // chain can't be verified.
    TlsSessionServer server(dir_ / "loopback.pem", dir_ / "loopback.key");
    const test::ScopedEnv trust("SSL_CERT_FILE", (dir_ / "other.pem").c_str());
    const auto result = connect_to(server);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SessionErrorKind::Unavailable);
    EXPECT_FALSE(server.upgraded());
  }
  {
    TlsSessionServer server(dir_ / "other.pem", dir_ / "other.key");
    const test::ScopedEnv trust("SSL_CERT_FILE", (dir_ / "other.pem").c_str());
    const auto result = connect_to(server);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SessionErrorKind::Unavailable);
    EXPECT_FALSE(server.upgraded());
  }
}

}  // namespace
}  // namespace tesk::capes
