// The bridge as pages and strangers meet it: over real loopback sockets, through the Host
// wiring, with the shell's loop running.

#include <atomic>
#include <csignal>
#include <deque>
#include <fstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/dispatcher.h"
#include "child_process.h"
#include "loopback_client.h"
#include "running_host.h"
#include "wait_until.h"
#include "web_host/service_origins.h"

namespace qnvx {
namespace {

using testing::header;
using testing::Headers;
using testing::WsClient;
using web_host::Json;
using web_host::PageCall;
using web_host::Reply;

struct Counters {
  std::atomic<int> touches{0};
  std::atomic<bool> held{false};     // "hold" is keeping the main loop busy
  std::atomic<bool> released{false}; // and may return
  std::atomic<int> touches_at_quit{-1};
};

testing::CommandRegistry fixture_commands(Counters& counters) {
  testing::CommandRegistry commands;
  (void)commands.add_sync(
      "echo", [](const PageCall& call, platform::AppShell&) -> Reply { return call.args; });
  (void)commands.add_sync("fail", [](const PageCall&, platform::AppShell&) -> Reply {
    return std::unexpected(std::string("meter engine not ready"));
  });
  (void)commands.add_sync("touch", [&counters](const PageCall&, platform::AppShell&) -> Reply {
    ++counters.touches;
    return Json();
  });
  (void)commands.add_sync("touches", [&counters](const PageCall&, platform::AppShell&) -> Reply {
    return counters.touches.load();
  });
  (void)commands.add_sync(
      "whoami", [](const PageCall& call, platform::AppShell&) -> Reply { return call.label; });
  // Keeps the main loop busy until the test releases it, so that calls pile up behind it.
  (void)commands.add_sync("hold", [&counters](const PageCall&, platform::AppShell&) -> Reply {
    counters.held = true;
    (void)testing::wait_until([&] { return counters.released.load(); });
    return Json();
  });
  (void)commands.add_sync("quit_app",
                          [&counters](const PageCall&, platform::AppShell& shell) -> Reply {
                            counters.touches_at_quit = counters.touches.load();
                            shell.request_exit(0);
                            return Json();
                          });
  // Answers nobody: the bridge must still answer the page.
  (void)commands.add("forget", [](PageCall&, platform::AppShell&) {});
  // A command of the program, which takes any JSON value, through the program's dispatcher.
  (void)commands.add("sound_set_config", [](PageCall& call, platform::AppShell& shell) {
    app::invoke_handler(call, shell);
  });
  return commands;
}

std::unique_ptr<WsClient> open_page(testing::RunningHost& running,
                                    const std::string& label = "test") {
  auto client = WsClient::open(running.port(), running.bridge_target(label));
  if (!client) throw std::runtime_error("refused: " + client.error());
  return std::move(*client);
}

// A plain TCP connection to the bridge that sends only what it is told to.
class RawConnection {
public:
  explicit RawConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address))
      fd_ = (::close(fd_), -1);
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  void send(std::string_view bytes) const { (void)!::write(fd_, bytes.data(), bytes.size()); }
  // True when something arrives within `limit`.
  bool answered_within(std::chrono::milliseconds limit) const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
  }

private:
  int fd_;
};

class BridgeTest : public ::testing::Test {
protected:
  ~BridgeTest() override { counters.released = true; }

  Counters counters;
  testing::RunningHost running{fixture_commands(counters)};

  std::unique_ptr<WsClient> page(const std::string& label = "test") {
    return open_page(running, label);
  }

  // Keeps the main loop busy with a call of `caller`, then lets `flood` send `count` calls
  // of "touch" from a thread of its own (the bridge may leave it waiting) and gives the
  // bridge a moment to read what it will of them.
  std::jthread hold_loop_under_flood(WsClient& caller, WsClient& flood, int count) {
    caller.send(R"({"id":1,"cmd":"hold"})");
    EXPECT_TRUE(testing::wait_until([&] { return counters.held.load(); }));
    std::jthread sender([&flood, count] {
      try {
        for (int i = 0; i < count; ++i)
          flood.send(Json{{"id", i}, {"cmd", "touch"}}.dump());
      } catch (const std::exception&) {
        // cut off by the test's end
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return sender;
  }
};

TEST_F(BridgeTest, ACommandIsAnsweredWithItsValueOrItsErrorText) {
  auto p = page();
  Json args = {{"b", 2}, {"a", "文字"}};
  auto reply = p->call("echo", args);
  EXPECT_EQ(reply["ok"], args);
  EXPECT_EQ(reply["ok"].dump(), R"({"b":2,"a":"文字"})") << "key order is kept";
  EXPECT_EQ(p->call("fail")["err"], "meter engine not ready");
  EXPECT_EQ(p->call("whoami")["ok"], "test");
}

TEST_F(BridgeTest, EveryCallGetsAReply) {
  auto p = page();
  EXPECT_EQ(p->call("Echo")["err"], "command Echo not found");
  EXPECT_EQ(p->call("forget")["err"], "no reply from the back end");
  p->send("not json");
  EXPECT_EQ(Json::parse(p->read()), Json::parse(R"({"id":null,"err":"message is not JSON"})"));
  p->send(R"({"id":7,"cmd":"echo","args":[1]})");
  EXPECT_EQ(Json::parse(p->read()), Json::parse(R"({"id":7,"err":"args is not a JSON object"})"));
  p->send(R"({"id":"x","win":"nosuch"})");
  EXPECT_EQ(Json::parse(p->read()),
            Json::parse(R"({"id":"x","err":"unknown window operation: nosuch"})"));
}

// Copying or writing a value takes stack for each level it nests: a message nested far deeper
// than any record may be is refused before anything is built from it, wherever it nests.
TEST_F(BridgeTest, AMessageNestedTooDeepIsRefusedAndTheBridgeGoesOn) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string messages[] = {
      R"({"id":1,"emit":"e","payload":)" + deep + "}",
      R"({"id":)" + deep + R"(,"cmd":"echo"})",
      R"({"id":2,"cmd":"sound_set_config","args":{"cfg":)" + deep + "}}",
  };
  auto p = page();
  for (const auto& message : messages) {
    p->send(message);
    EXPECT_EQ(
        Json::parse(p->read()),
        Json::parse(R"({"id":null,"err":"message nests arrays or objects more than 128 deep"})"));
  }
  EXPECT_EQ(p->call("sound_set_config", {{"cfg", {{"a", 1}}}})["err"],
            "sound_set_config: not available in this build yet");
}

TEST_F(BridgeTest, EventsReachEveryOpenPage) {
  auto a = page("a");
  auto b = page("b");
  // Both are registered once they have been answered.
  a->call("touch");
  b->call("touch");
  running.host().shell().emit("meter-snapshot", R"({"totalDamage":5})");
  const Json expected = {{"event", "meter-snapshot"}, {"payload", {{"totalDamage", 5}}}};
  EXPECT_EQ(Json::parse(a->read()), expected);
  EXPECT_EQ(Json::parse(b->read()), expected);

  a->send(R"({"id":1,"emit":"meter-lock","payload":true})");
  // The sender hears its own event as well as its reply, in that order.
  EXPECT_EQ(Json::parse(a->read()), Json::parse(R"({"event":"meter-lock","payload":true})"));
  EXPECT_EQ(Json::parse(a->read()), Json::parse(R"({"id":1,"ok":null})"));
  EXPECT_EQ(Json::parse(b->read()), Json::parse(R"({"event":"meter-lock","payload":true})"));
}

// A page that named its events gets those only, from the back end and from other pages; one
// that never named any still gets every event.
TEST_F(BridgeTest, APageThatListensGetsOnlyTheEventsItNamed) {
  auto meter = page("meter");
  auto ball = page("ball");
  auto tool = page("tool");
  tool->call("touch"); // registered once answered
  meter->send(R"({"id":1,"listen":["meter-snapshot","meter-lock"]})");
  EXPECT_EQ(Json::parse(meter->read()), Json::parse(R"({"id":1,"ok":null})"));
  ball->send(R"({"id":1,"listen":["current-key"]})");
  EXPECT_EQ(Json::parse(ball->read()), Json::parse(R"({"id":1,"ok":null})"));

  running.host().shell().emit("meter-snapshot", R"({"totalDamage":5})");
  running.host().shell().emit("current-key", R"("Q")");
  ball->send(R"({"id":2,"emit":"meter-lock","payload":true})");
  const Json snapshot = {{"event", "meter-snapshot"}, {"payload", {{"totalDamage", 5}}}};
  const Json key = {{"event", "current-key"}, {"payload", "Q"}};
  const Json lock = {{"event", "meter-lock"}, {"payload", true}};
  EXPECT_EQ(Json::parse(meter->read()), snapshot);
  EXPECT_EQ(Json::parse(meter->read()), lock);
  // The sender of an event it does not listen for gets only the reply.
  EXPECT_EQ(Json::parse(ball->read()), key);
  EXPECT_EQ(Json::parse(ball->read()), Json::parse(R"({"id":2,"ok":null})"));
  EXPECT_EQ(Json::parse(tool->read()), snapshot);
  EXPECT_EQ(Json::parse(tool->read()), key);
  EXPECT_EQ(Json::parse(tool->read()), lock);

  // A new list replaces the old one; an empty one takes nothing.
  meter->send(R"({"id":3,"listen":["current-key"]})");
  EXPECT_EQ(Json::parse(meter->read()), Json::parse(R"({"id":3,"ok":null})"));
  ball->send(R"({"id":3,"listen":[]})");
  EXPECT_EQ(Json::parse(ball->read()), Json::parse(R"({"id":3,"ok":null})"));
  running.host().shell().emit("meter-snapshot", R"({"totalDamage":6})");
  running.host().shell().emit("current-key", R"("E")");
  for (auto* p : {meter.get(), ball.get()})
    p->send(R"({"id":4,"cmd":"whoami"})");
  EXPECT_EQ(Json::parse(meter->read()), Json::parse(R"({"event":"current-key","payload":"E"})"));
  EXPECT_EQ(Json::parse(meter->read()), Json::parse(R"({"id":4,"ok":"meter"})"));
  EXPECT_EQ(Json::parse(ball->read()), Json::parse(R"({"id":4,"ok":"ball"})"));
}

TEST_F(BridgeTest, HostileUpgradesAreRefusedAndRunNothing) {
  const std::string good = running.bridge_target();
  std::string wrong = good;
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string target;
    Headers headers;
  };
  const Case cases[] = {
      {"no token", "/bridge?label=test", {}},
      {"wrong token", wrong, {}},
      {"token of another length", good + "0", {}},
      {"foreign Origin", good, {"", "http://evil.example"}},
      {"no Origin", good, {"", "-"}},
      {"Origin of another port", good, {"", "http://127.0.0.1:1"}},
      {"foreign Host", good, {"evil.example", ""}},
      {"localhost instead of the address",
       good,
       {"localhost:" + std::to_string(running.port()), ""}},
      {"another path", "/bridgex?token=" + running.token(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testing::upgrade_status(running.port(), c.target, c.headers), 403);
    EXPECT_FALSE(WsClient::open(running.port(), c.target, c.headers).has_value());
  }
  EXPECT_EQ(counters.touches, 0);
  EXPECT_EQ(testing::upgrade_status(running.port(), good), 101);
  EXPECT_EQ(page()->call("touch")["ok"], nullptr);
  EXPECT_EQ(counters.touches, 1);
}

// A client that sends a command frame right behind a refused upgrade gets nothing run.
TEST_F(BridgeTest, AFrameBehindARefusedUpgradeIsNeverRead) {
  const std::string host = testing::loopback_host(running.port());
  std::string bytes = "GET /bridge?label=x&token=bad HTTP/1.1\r\nHost: " + host +
                      "\r\nOrigin: http://" + host +
                      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n";
  // A masked text frame holding a call of "touch".
  const std::string payload = R"({"id":1,"cmd":"touch"})";
  const unsigned char mask[4] = {1, 2, 3, 4};
  bytes += static_cast<char>(0x81);
  bytes += static_cast<char>(0x80 | payload.size());
  bytes.append(reinterpret_cast<const char*>(mask), 4);
  for (std::size_t i = 0; i < payload.size(); ++i)
    bytes += static_cast<char>(payload[i] ^ mask[i % 4]);
  const std::string answer = testing::raw_exchange(running.port(), bytes);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 403")) << answer;
  EXPECT_NE(answer.find("bridge refused: wrong token"), std::string::npos);
  EXPECT_EQ(page()->call("touches_are_counted_by_touch")["err"],
            "command touches_are_counted_by_touch not found");
  EXPECT_EQ(counters.touches, 0);
}

// The product's web-service origins are settings: each one set joins connect-src of the
// responses from then on, and a value that would add anything else to the policy is refused.
TEST_F(BridgeTest, TheServiceOriginsSetJoinConnectSrcAndNothingElseCan) {
  const std::string own = "connect-src 'self' ws://127.0.0.1:" + std::to_string(running.port());
  const auto policy = [&] {
    return header(testing::http_request(running.port(), "GET", "/"), "Content-Security-Policy");
  };
  EXPECT_NE(policy().find(own + "; "), std::string::npos) << "none is set at first";
  ASSERT_TRUE(web_host::set_service_origins({"https://svc.example", "http://10.1.2.3:8080"}));
  EXPECT_NE(policy().find(own + " https://svc.example http://10.1.2.3:8080; "), std::string::npos)
      << policy();
  for (std::string_view bad : {"https://svc.example/", "https://svc.example; script-src *",
                               "ftp://svc.example", "https://", "https://svc.example:",
                               "https://svc.example:80x", "https://a b", "svc.example"}) {
    EXPECT_FALSE(web_host::set_service_origins({std::string(bad), ""})) << bad;
    EXPECT_FALSE(web_host::set_service_origins({"", std::string(bad)})) << bad;
  }
  EXPECT_EQ(web_host::service_origins(),
            (web_host::ServiceOrigins{"https://svc.example", "http://10.1.2.3:8080"}))
      << "a refused value changes nothing";
  ASSERT_TRUE(web_host::set_service_origins({"", "http://127.0.0.1:9"}));
  EXPECT_NE(policy().find(own + " http://127.0.0.1:9; "), std::string::npos) << policy();
  ASSERT_TRUE(web_host::set_service_origins({}));
  EXPECT_NE(policy().find(own + "; "), std::string::npos);
}

TEST_F(BridgeTest, PagesAreServedFromMemoryWithTheirPolicy) {
  auto res = testing::http_request(running.port(), "GET", "/");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(header(res, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(res.body.find("js/main.js"), std::string::npos);
  const std::string csp = header(res, "Content-Security-Policy");
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos);
  EXPECT_NE(csp.find("connect-src 'self' ws://127.0.0.1:" + std::to_string(running.port())),
            std::string::npos);
  EXPECT_EQ(header(res, "X-Content-Type-Options"), "nosniff");

  auto js = testing::http_request(running.port(), "GET", "/js/bridge.js?v=1");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(header(js, "Content-Type"), "text/javascript; charset=utf-8");

  auto head = testing::http_request(running.port(), "HEAD", "/index.html");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());

  struct Refused {
    const char* name;
    std::string method;
    std::string target;
    std::string host;
    int status;
  };
  const Refused refused[] = {
      {"missing page", "GET", "/nope.html", "", 404},
      {"climbing out of the tree", "GET", "/../CMakeLists.txt", "", 404},
      {"encoded climb", "GET", "/%2e%2e/CMakeLists.txt", "", 404},
      {"foreign Host", "GET", "/index.html", "evil.example:80", 403},
      {"POST", "POST", "/index.html", "", 405},
      {"the bridge without an upgrade", "GET", "/bridge", "", 404},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    auto res = testing::http_request(running.port(), r.method, r.target, r.host);
    EXPECT_EQ(res.status, r.status);
    EXPECT_FALSE(header(res, "Content-Security-Policy").empty());
  }
}

TEST_F(BridgeTest, TheTokenFileIsPrivateAndHoldsTheMainPageAddress) {
  namespace fs = std::filesystem;
  const fs::path file = running.host().token_file();
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream in(file);
  Json saved = Json::parse(in);
  EXPECT_EQ(saved["token"], running.token());
  EXPECT_EQ(saved["main"], "http://127.0.0.1:" + std::to_string(running.port()) +
                               "/index.html?label=main#token=" + running.token());
  // The token is never served.
  auto page = testing::http_request(running.port(), "GET", "/index.html");
  EXPECT_EQ(page.body.find(running.token()), std::string::npos);
}

TEST_F(BridgeTest, WindowCallsActOnTheCallersOwnWindow) {
  platform::WindowSpec spec;
  spec.label = "meter";
  spec.page = "index.html";
  ASSERT_TRUE(
      running.host().shell().dispatch([&] { (void)running.host().shell().create_window(spec); }));
  auto p = page("meter");
  p->send(R"({"id":1,"win":"setPosition","args":{"x":10,"y":20}})");
  EXPECT_EQ(Json::parse(p->read())["ok"], nullptr);
  p->send(R"({"id":2,"win":"outerPosition"})");
  EXPECT_EQ(Json::parse(p->read())["ok"], Json::parse(R"({"x":10.0,"y":20.0})"));
  p->send(R"({"id":3,"win":"setSize","args":{"width":"wide"}})");
  EXPECT_EQ(Json::parse(p->read())["err"], "width must be a number");
  auto stranger = page("no-such-window");
  stranger->send(R"({"id":4,"win":"show"})");
  EXPECT_EQ(Json::parse(stranger->read())["err"], "window not found: no-such-window");
}

TEST_F(BridgeTest, APageThatStopsReadingIsCutOffPastTheByteLimitAndTheOthersGoOn) {
  auto reader = page("reader");
  auto stalled = page("stalled");
  reader->call("touch");
  stalled->call("touch");
  ASSERT_TRUE(testing::wait_until([&] { return running.host().bridge().connection_count() == 2; }));
  // Six times the limit: room for what the kernel's socket buffers take in.
  const std::string payload = Json(std::string(64u << 10, 'x')).dump();
  const std::size_t events = 6 * web_host::kMaxUnsentBytes / payload.size();
  for (std::size_t i = 0; i < events; ++i) {
    running.host().bridge().broadcast("meter-snapshot", payload);
    ASSERT_GT(reader->read().size(), payload.size()) << "event " << i;
  }
  EXPECT_TRUE(testing::wait_until([&] { return running.host().bridge().connection_count() == 1; },
                                  std::chrono::seconds(5)))
      << "the page that reads nothing is still served";
  EXPECT_EQ(reader->call("touches")["ok"], 2);
}

TEST_F(BridgeTest, AFloodingPageHoldsOnlyAFewCallsAheadOfAnotherPage) {
  auto other = page("other");
  auto flood = page("flood");
  constexpr int kFlood = 2000;
  {
    std::jthread sender = hold_loop_under_flood(*other, *flood, kFlood);
    other->send(R"({"id":2,"cmd":"touches"})");
    counters.released = true;
    EXPECT_EQ(Json::parse(other->read())["id"], 1);
    const Json touches = Json::parse(other->read());
    EXPECT_EQ(touches["id"], 2);
    EXPECT_LE(touches["ok"].get<int>(), static_cast<int>(web_host::kMaxCallsInFlight))
        << "flood calls that ran before the other page's call";
  }
  for (int i = 0; i < kFlood; ++i)
    ASSERT_EQ(Json::parse(flood->read())["id"], i) << "every flood call is answered, in order";
  EXPECT_EQ(counters.touches, kFlood);
}

TEST_F(BridgeTest, QuitIsCarriedOutAheadOfWaitingPageCallsAndEndsTheLoop) {
  auto other = page("other");
  auto flood = page("flood");
  std::jthread sender = hold_loop_under_flood(*other, *flood, 2000);
  other->send(R"({"id":2,"cmd":"quit_app"})");
  // On a loaded machine the bridge may read the quit only after the loop is let go.
  EXPECT_TRUE(testing::wait_until([&] { return running.host().quit_waiting(); }));
  counters.released = true;
  EXPECT_TRUE(testing::wait_until([&] { return counters.touches_at_quit >= 0; }));
  EXPECT_EQ(counters.touches_at_quit, 0) << "flood calls that ran before the quit";
  EXPECT_TRUE(testing::wait_until([&] { return !running.host().shell().dispatch([] {}); }))
      << "the loop ends";
  EXPECT_EQ(counters.touches, 0) << "the loop ran page calls after the quit";
  running.host().bridge().drop_connections(); // the flood's sender waits no more
}

TEST_F(BridgeTest, PastTheConnectionCapTheBridgeAcceptsNoMoreUntilOneCloses) {
  std::deque<RawConnection> strangers;
  for (std::size_t i = 0; i < web_host::kMaxConnections; ++i)
    ASSERT_TRUE(strangers.emplace_back(running.port()).connected());
  // Connections are accepted in the order they came, so this one comes after all of them.
  RawConnection late(running.port());
  late.send("GET / HTTP/1.1\r\nHost: " + testing::loopback_host(running.port()) +
            "\r\nConnection: close\r\n\r\n");
  EXPECT_FALSE(late.answered_within(std::chrono::milliseconds(300)));
  strangers.pop_front();
  EXPECT_TRUE(late.answered_within(std::chrono::seconds(5)));
}

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// In a child: the descriptor limit it lowers is the whole process's.
// A program the back end starts (the web engine's processes, a browser) may outlive it; it
// must not take the bridge's listening socket along, or the port stays taken after the quit
// and the next start, on the same port, cannot listen.
TEST(BridgeAndChildProcesses, AChildThatOutlivesTheBridgeLeavesItsPortFree) {
  std::uint16_t port = 0;
  pid_t child = -1;
  {
    Counters counters;
    testing::RunningHost running(fixture_commands(counters));
    port = running.port();
    child = ::fork();
    if (child == 0) {
      ::execl("/bin/sleep", "sleep", "10", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(child, 0);
  }
  const auto port_free = [port] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::listen(fd, 1) == 0;
    ::close(fd);
    return bound;
  };
  // The bridge's own socket goes with its thread; the child sleeps on for longer than this.
  const bool bound = testing::wait_until(port_free, std::chrono::seconds(5));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(bound) << "port " << port << " is still taken";
}

TEST(BridgeAtTheDescriptorLimit, TheBridgeWaitsInsteadOfSpinningAndPagesGetInAfterwards) {
  testing::expect_in_child([] {
    Counters counters;
    testing::RunningHost running(fixture_commands(counters));
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t saved = limit.rlim_cur;
    limit.rlim_cur = open_descriptors() + 8;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    // Every descriptor taken but one, which the stranger's connection takes: the bridge
    // finds none left to accept it with.
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
      fillers.push_back(fd);
    ASSERT_FALSE(fillers.empty());
    ::close(fillers.back());
    fillers.pop_back();
    RawConnection stranger(running.port());
    ASSERT_TRUE(stranger.connected());

    const double before = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(cpu_seconds() - before, 0.3) << "CPU seconds used in one second of waiting";

    for (int fd : fillers)
      ::close(fd);
    limit.rlim_cur = saved;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(open_page(running)->call("echo", {{"a", 1}})["ok"], Json({{"a", 1}}));
  });
}

} // namespace
} // namespace qnvx
