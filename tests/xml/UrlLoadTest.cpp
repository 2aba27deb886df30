// Loading a document from a URL, against a small HTTP server on the loopback
// address that the test starts itself: a document, a missing one (404), and a
// server that takes the connection but never answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "xml/XmlDocument.h"

namespace {

using Clock = std::chrono::steady_clock;

// Serves one answer to every request on 127.0.0.1 until it is destroyed; an
// empty answer means the connection is taken and left unanswered. Every wait
// inside is bounded, so the server stops by itself.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string answer) : answer_(std::move(answer)) {
    // A proxy set for the machine must not stand between the test and its server.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_, 4) != 0) return;
    socklen_t length = sizeof address;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(listen_);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    const auto end = Clock::now() + std::chrono::seconds(20);
    std::vector<int> held;
    while (!stop_ && Clock::now() < end) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept(listen_, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      const auto deadline = Clock::now() + std::chrono::seconds(2);
      while (request.find("\r\n\r\n") == std::string::npos && Clock::now() < deadline) {
        pollfd c{client, POLLIN, 0};
        if (poll(&c, 1, 50) <= 0) continue;
        char buffer[1024];
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_ += request;
      }
      if (answer_.empty()) {
        held.push_back(client);  // never answered; closed when the server stops
        continue;
      }
      send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      close(client);
    }
    for (int client : held) close(client);
  }

  std::string answer_;
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string requests_;
};

std::string HttpAnswer(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

struct Reports {
  std::vector<std::pair<int, std::string>> messages;
  void Attach(TXmlDocument& doc) {
    doc.SetOnDebugOut([this](TDebugObject*, int level, const Utf8String& text) { messages.emplace_back(level, text); });
  }
};

TEST(ReadUrl, LoadsTheDocumentAskingForAFreshCopy) {
  const std::string body = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><MENU><SMENU name=\"\xCF\xF0\xE8\"/></MENU>";
  LoopbackServer server(HttpAnswer("200 OK", body));
  TXmlDocument doc;
  doc.ParseText("<old>kept?</old>");
  ASSERT_TRUE(doc.ReadUrl(server.Url("/settings.xml"), 5000));
  EXPECT_EQ(doc.AsText(), body);
  const std::string request = server.Requests();
  EXPECT_NE(request.find("GET /settings.xml HTTP/1.1\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nUser-Agent: xmldocument\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << request;
}

TEST(ReadUrl, AnythingThatFailsLeavesTheDocumentAsItWas) {
  LoopbackServer missing(HttpAnswer("404 Not Found", "<html><body>Not found</body></html>"));
  LoopbackServer silent("");
  // A port that nobody listens on: the server's own, once it has gone.
  std::string closedUrl;
  {
    LoopbackServer gone(HttpAnswer("200 OK", "<a/>"));
    closedUrl = gone.Url("/a.xml");
  }
  struct Case {
    const char* what;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"404", missing.Url("/missing.xml")},
      {"no answer at all", silent.Url("/slow.xml")},
      {"connection refused", closedUrl},
      {"not an internet address", "file:///etc/hostname"},
      {"not a URL", "::"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXmlDocument doc;
    doc.ParseText("<old>kept</old>");
    Reports reports;
    reports.Attach(doc);
    const auto start = Clock::now();
    EXPECT_FALSE(doc.ReadUrl(c.url, 500));
    // Ends at the time limit, not when the server gives up.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], std::make_pair(3, "Cannot open URL " + c.url));
    EXPECT_EQ(doc.AsText(), "<old>kept</old>");
  }
  EXPECT_NE(silent.Requests().find("GET /slow.xml"), std::string::npos);
}

}  // namespace
