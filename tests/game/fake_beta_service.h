/*
 * Plays the remote side of the beta login on one local HTTP server: it gives out a challenge,
 * accepts the join and grants a numbered bearer, which then opens the objects a test has put up.
 * The constructor registers these three routes, and their handlers look up the scripted answer at
 * each request, so a test can change an answer between two calls. Setters and handlers share one
 * mutex, since the server can answer while the test's own thread goes on.
 */
#pragma once
// A loopback fake of the beta service and the session server's join call,
// for the beta tests and the beta launch.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "accounts/account.h"
#include "core/digest.h"
#include "fakes/loopback_http_server.h"
#include "game/beta/beta.h"
#include "game/beta/beta_testing.h"

namespace tesk::game {

using test::FakeRequest;
using test::FakeResponse;

// The 32 digits without dashes are both the account's id and the default id in a grant, so the two
// agree until a test calls set_uuid.
inline constexpr std::string_view kUuid = "0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d";
inline constexpr std::string_view kServerId = "00112233445566778899aabbccddeeff00112233";
inline constexpr std::string_view kObjects = "/v1/beta/files/game/objects/sha256/";

inline accounts::Account microsoft_account() {
  return {"Alex",
          std::string(kUuid),
          "refresh-token",
          "minecraft-token",
          accounts::AccountKind::Microsoft,
          accounts::AccountState::Online};
}

// The n-th bearer the fake hands out (n from 1).
inline std::string bearer(int n) { return core::sha256_hex("bearer " + std::to_string(n)); }

// The beta service and the join call on one loopback server. Answers can be
// scripted per test; every flow request is counted by the server.
class FakeBetaService {
 public:
  FakeBetaService() {
    server_.route("GET", "/v1/beta/challenge", [this](const FakeRequest&) {
      const std::scoped_lock lock(mutex_);
      return challenge_;
    });
    server_.route("POST", "/session/minecraft/join", [this](const FakeRequest&) {
      const std::scoped_lock lock(mutex_);
      return join_;
    });
    server_.route("POST", "/v1/beta/session", [this](const FakeRequest&) {
      const std::scoped_lock lock(mutex_);
      // A scripted grant leaves the counter alone: after one scripted refusal, the next normal
      // grant is still bearer(1).
      if (grant_) return *grant_;
      ++grants_;
      return FakeResponse::text(
          200, nlohmann::json{{"bearer", bearer(grants_)}, {"uuid", uuid_}, {"expiresInMs", 60000}}.dump());
    });
  }

  [[nodiscard]] BetaEndpoints endpoints() const {
    return loopback_beta_endpoints(server_.url("/"), server_.url("/session/minecraft/join"));
  }
  [[nodiscard]] BetaClientPtr client() const {
    auto client = beta_client(microsoft_account(), endpoints());
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // On failure the caller gets a null client.
    EXPECT_TRUE(client.has_value());
    return client ? *client : nullptr;
  }

  // An object of the service, answered 200 only for the bearer `accepted` picks.
  std::string serve_object(const std::string& bytes) {
    const std::string sha = core::sha256_hex(bytes);
    // The folder is named by the first two digits of the digest: an object whose digest starts
    // with ab12 lies under ab/ab12 and so on.
    const std::string path = std::string(kObjects) + sha.substr(0, 2) + "/" + sha;
    server_.route("GET", path, [this, bytes](const FakeRequest& request) {
      const std::scoped_lock lock(mutex_);
      const std::string authorization = request.header("Authorization").value_or("");
      // The scripted status wins over the bearer check: with 503 set, a request without a bearer
      // gets 503, not 401.
      if (object_status_ != 200) return FakeResponse::text(object_status_, "");
      if (!accepted_(authorization)) return FakeResponse::text(401, "");
      FakeResponse answer = FakeResponse::text(200, bytes);
      answer.ranges = true;
      return answer;
    });
    return path;
  }

  // A fixed answer: neither the bearer nor the status from set_object_status changes it.
  void serve(std::string path, FakeResponse answer) { server_.route("GET", std::move(path), std::move(answer)); }
  void set_challenge(FakeResponse answer) {
    with([&] { challenge_ = std::move(answer); });
  }
  void set_join(FakeResponse answer) {
    with([&] { join_ = std::move(answer); });
  }
  void set_grant(FakeResponse answer) {
    with([&] { grant_ = std::move(answer); });
  }
  // The account the grants are for (kUuid unless set).
  void set_uuid(std::string uuid) {
    with([&] { uuid_ = std::move(uuid); });
  }
  void set_object_status(int status) {
    with([&] { object_status_ = status; });
  }
  // Takes the whole header value, so "Bearer " must stand in front of the token.
  void accept_only(std::string authorization) {
    with([&] { accepted_ = [authorization](const std::string& sent) { return sent == authorization; }; });
  }

  [[nodiscard]] std::size_t flows() const { return server_.request_count("/v1/beta/session"); }
  [[nodiscard]] std::size_t count(std::string_view path) const { return server_.request_count(path); }
  [[nodiscard]] std::size_t requests() const { return server_.request_count(); }
  [[nodiscard]] std::vector<FakeRequest> recorded() const { return server_.requests(); }
  [[nodiscard]] std::string url(std::string_view path) const { return server_.url(path); }

 private:
  // The lock is held while fn runs, so fn must not call another setter: the mutex can't be taken
  // twice by one thread.
  template <class Fn>
  void with(Fn&& fn) {
    const std::scoped_lock lock(mutex_);
    fn();
  }

  test::LoopbackHttpServer server_;
  std::mutex mutex_;
  FakeResponse challenge_ = FakeResponse::text(
      200, nlohmann::json{{"ticket", "ticket-1"}, {"serverId", std::string(kServerId)}, {"expiresInMs", 30000}}.dump());
  FakeResponse join_ = FakeResponse::text(204, "");
  std::optional<FakeResponse> grant_;
  int grants_ = 0;
  std::string uuid_ = std::string(kUuid);
  int object_status_ = 200;
  // By default any bearer will do, but a request without the header arrives here as "" and gets
  // 401.
  std::function<bool(const std::string&)> accepted_ = [](const std::string& sent) {
    return sent.starts_with("Bearer ");
  };
};

}  // namespace tesk::game
