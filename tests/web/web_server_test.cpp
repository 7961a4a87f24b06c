#include "web/web_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "http_exchange.h"

namespace orvane {
namespace {

using testing::HttpExchange;
using testing::HttpReply;

std::string Get(const std::string& path, const std::string& host) {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

std::string PostOffer(const std::string& host, const std::string& body) {
  return "POST /offer HTTP/1.1\r\nHost: " + host +
         "\r\nContent-Type: application/sdp\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

class WebServerTest : public ::testing::Test {
 protected:
  void Start(WebServer::OfferHandler on_offer, WebServer::Options options = {}) {
    options.loopback_only = true;
    options.own_names = {"127.0.0.1", "desk.local"};
    server_ = std::make_unique<WebServer>(options, std::move(on_offer));
    ASSERT_TRUE(server_->Start().ok);
    host_ = "127.0.0.1:" + std::to_string(server_->port());
  }

  HttpReply Exchange(const std::string& request) { return HttpExchange(server_->port(), request); }

  std::unique_ptr<WebServer> server_;
  std::string host_;
};

TEST_F(WebServerTest, ServesOnlyItsBuiltInFilesToItsOwnNames) {
  Start([](std::string, WebServer::AnswerCallback answer) { answer(std::nullopt); });
  struct Case {
    std::string request;
    int status;
    const char* content_type;  // of a 200
  };
  const std::string port = std::to_string(server_->port());
  const Case cases[] = {
      {Get("/", host_), 200, "text/html"},
      {Get("/app.js", host_), 200, "text/javascript"},
      {Get("/style.css", "desk.local:" + port), 200, "text/css"},
      {Get("/../../etc/passwd", host_), 404, nullptr},
      {Get("/page/app.js", host_), 404, nullptr},
      {Get("/", "rebound.example:" + port), 403, nullptr},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 400, nullptr},
      {"DELETE / HTTP/1.1\r\nHost: " + host_ + "\r\nConnection: close\r\n\r\n", 405, nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.request);
    const HttpReply reply = Exchange(test.request);
    EXPECT_EQ(reply.status, test.status);
    if (test.content_type != nullptr) {
      EXPECT_NE(reply.headers.find(std::string("Content-Type: ") + test.content_type),
                std::string::npos);
      EXPECT_NE(reply.headers.find("Content-Security-Policy: default-src 'self'"),
                std::string::npos);
      EXPECT_FALSE(reply.body.empty());
    }
  }
}

TEST_F(WebServerTest, AnswersAnOfferFromAnotherThread) {
  Start([](std::string offer, WebServer::AnswerCallback answer) {
    std::thread([offer, answer] { answer("answer to " + offer); }).detach();
  });
  const HttpReply reply = Exchange(PostOffer(host_, "v=0 offer"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "answer to v=0 offer");
  EXPECT_NE(reply.headers.find("Content-Type: application/sdp"), std::string::npos);
}

TEST_F(WebServerTest, ARefusedOfferIsAnErrorNotAnEmptyAnswer) {
  Start([](std::string, WebServer::AnswerCallback answer) { answer(std::nullopt); });
  EXPECT_EQ(Exchange(PostOffer(host_, "v=0")).status, 503);
}

TEST_F(WebServerTest, RefusesOversizedAndUnmeasuredRequestsBeforeTheHandler) {
  std::atomic<bool> handler_called = false;
  WebServer::Options options;
  options.limits = {.max_header_bytes = 2048, .max_body_bytes = 1024};
  Start(
      [&](std::string, WebServer::AnswerCallback answer) {
        handler_called = true;
        answer("v=0");
      },
      options);
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"a body beyond the limit", PostOffer(host_, std::string(1025, 'x')), 413},
      {"headers beyond the limit",
       "GET / HTTP/1.1\r\nHost: " + host_ + "\r\nX-Filler: " + std::string(3000, 'x') +
           "\r\nConnection: close\r\n\r\n",
       431},
      {"a chunked body",
       "POST /offer HTTP/1.1\r\nHost: " + host_ +
           "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n3\r\nv=0\r\n0\r\n\r\n",
       411},
      {"an offer elsewhere",
       "POST /other HTTP/1.1\r\nHost: " + host_ +
           "\r\nContent-Length: 3\r\nConnection: close\r\n\r\nv=0",
       404},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(Exchange(test.request).status, test.status);
  }
  EXPECT_FALSE(handler_called);
}

TEST_F(WebServerTest, RefusesAnAddressThatAsksTooOften) {
  WebServer::Options options;
  options.burst = 3;
  options.per_second = 0.001;
  Start([](std::string, WebServer::AnswerCallback answer) { answer(std::nullopt); }, options);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Exchange(Get("/", host_)).status, 200);
  }
  EXPECT_EQ(Exchange(Get("/", host_)).status, 429);
}

TEST_F(WebServerTest, AnAnswerAfterTheServerStoppedGoesNowhere) {
  std::promise<WebServer::AnswerCallback> kept;
  Start([&](std::string, WebServer::AnswerCallback answer) { kept.set_value(std::move(answer)); });
  std::thread client([&] { Exchange(PostOffer(host_, "v=0")); });
  const WebServer::AnswerCallback answer = kept.get_future().get();
  server_.reset();
  client.join();
  answer("v=0 late");
}

}  // namespace
}  // namespace orvane
