#include <gtest/gtest.h>

#include "web_host/protocol.h"

namespace qnvx::web_host {
namespace {

TEST(PageMessage, ReadsEachKindAndRefusesWhatIsNotAMessage) {
  struct Case {
    const char* text;
    bool ok;
    PageMessage::Kind kind;
    const char* name;
    const char* body; // JSON of the body, or of the error reply
  };
  using K = PageMessage::Kind;
  const Case cases[] = {
      {R"({"id":1,"cmd":"meter_reset","args":{"emitEmpty":true}})", true, K::command, "meter_reset",
       R"({"emitEmpty":true})"},
      {R"({"id":2,"cmd":"meter_stop"})", true, K::command, "meter_stop", "{}"},
      {R"({"id":3,"cmd":"meter_stop","args":null})", true, K::command, "meter_stop", "{}"},
      {R"({"id":"a","win":"show"})", true, K::window, "show", "{}"},
      {R"({"id":9,"open":"https://quenvar.example/"})", true, K::link, "https://quenvar.example/",
       "{}"},
      {R"({"id":4,"emit":"meter-lock","payload":[1,2]})", true, K::emit, "meter-lock", "[1,2]"},
      {R"({"id":5,"emit":"meter-lock"})", true, K::emit, "meter-lock", "null"},
      {R"({"id":11,"listen":["meter-snapshot","chat-shown"]})", true, K::listen, "",
       R"(["meter-snapshot","chat-shown"])"},
      {R"({"id":12,"listen":[]})", true, K::listen, "", "[]"},
      {"{", false, K::command, "", R"({"id":null,"err":"message is not JSON"})"},
      {"[1]", false, K::command, "", R"({"id":null,"err":"message is not a JSON object"})"},
      {R"({"cmd":"x"})", false, K::command, "", R"({"id":null,"err":"message has no id"})"},
      {R"({"id":{},"cmd":"x"})", false, K::command, "", R"({"id":null,"err":"message has no id"})"},
      {R"({"id":6,"cmd":5})", false, K::command, "", R"({"id":6,"err":"cmd is not a text"})"},
      {R"({"id":7,"cmd":"x","args":"a"})", false, K::command, "",
       R"({"id":7,"err":"args is not a JSON object"})"},
      {R"({"id":8})", false, K::command, "",
       R"({"id":8,"err":"message has no cmd, win, open, emit or listen"})"},
      {R"({"id":10,"open":5})", false, K::command, "", R"({"id":10,"err":"open is not a text"})"},
      {R"({"id":13,"listen":"meter-snapshot"})", false, K::command, "",
       R"({"id":13,"err":"listen is not a list of texts"})"},
      {R"({"id":14,"listen":["a",1]})", false, K::command, "",
       R"({"id":14,"err":"listen is not a list of texts"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto msg = parse_page_message(c.text);
    ASSERT_EQ(msg.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(Json::parse(msg.error()), Json::parse(c.body));
      continue;
    }
    EXPECT_EQ(msg->kind, c.kind);
    EXPECT_EQ(msg->name, c.name);
    EXPECT_EQ(msg->body, Json::parse(c.body));
  }
}

TEST(PageMessage, RefusesValuesNestedDeeperThanARecordMayBe) {
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  const auto emit = [](const std::string& payload) {
    return R"({"id":1,"emit":"e","payload":)" + payload + "}";
  };
  const std::string brackets(100'000, '[');
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"a payload as deep as a record may be", emit(nested(127)), true},
      {"one level deeper", emit(nested(128)), false},
      {"an object one level deeper", emit(std::string(127, '[') + "{}" + std::string(127, ']')),
       false},
      {"brackets in a string, behind an escaped quotation mark",
       emit('"' + brackets + R"(\")" + brackets + '"'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto msg = parse_page_message(c.text);
    EXPECT_EQ(msg.has_value(), c.ok);
    if (!msg) {
      EXPECT_EQ(msg.error(),
                R"({"id":null,"err":"message nests arrays or objects more than 128 deep"})");
    }
  }
}

TEST(PageMessage, ALongerListOfListenedEventsThanAnyPageNeedsIsRefused) {
  const auto listen = [](std::size_t names) {
    Json list = Json::array();
    for (std::size_t i = 0; i < names; ++i)
      list.push_back("event-" + std::to_string(i));
    return Json{{"id", 1}, {"listen", list}}.dump();
  };
  auto longest = parse_page_message(listen(kMaxListenedEvents));
  ASSERT_TRUE(longest) << longest.error();
  EXPECT_EQ(longest->body.size(), kMaxListenedEvents);
  auto refused = parse_page_message(listen(kMaxListenedEvents + 1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(Json::parse(refused.error()),
            Json::parse(R"({"id":1,"err":"listen names more than 256 events"})"));
}

TEST(PageMessage, RepliesAndEventsHaveTheirWireForm) {
  EXPECT_EQ(reply_text(3, Json{{"b", 1}, {"a", 2}}), R"({"id":3,"ok":{"b":1,"a":2}})");
  EXPECT_EQ(reply_text("x", Json()), R"({"id":"x","ok":null})");
  // A value written as text is carried as it stands, in the bytes of the value it replaces.
  EXPECT_EQ(reply_text(3, JsonText{R"({"b":1,"a":2})"}), reply_text(3, Json{{"b", 1}, {"a", 2}}));
  EXPECT_EQ(reply_text(3, std::unexpected(std::string("保存失败"))),
            R"({"id":3,"err":"保存失败"})");
  EXPECT_EQ(event_text("meter-snapshot", R"({"totalDamage":1})"),
            R"({"event":"meter-snapshot","payload":{"totalDamage":1}})");
  EXPECT_EQ(event_text("say \"hi\"", ""), R"({"event":"say \"hi\"","payload":null})");
}

TEST(BridgeAdmission, OpensOnlyForThisRunsTokenHostAndOrigin) {
  const BridgeIdentity id{"127.0.0.1:4000", "http://127.0.0.1:4000", "abc123"};
  struct Case {
    const char* name;
    UpgradeRequest request;
    const char* result; // the label, or the refusal
    bool admitted;
  };
  const Case cases[] = {
      {"all good", {"/bridge?label=meter&token=abc123", id.host, id.origin}, "meter", true},
      {"label decoded",
       {"/bridge?token=abc123&label=meter%2Dpvp", id.host, id.origin},
       "meter-pvp",
       true},
      {"no label", {"/bridge?token=abc123", id.host, id.origin}, "", true},
      {"no token", {"/bridge?label=meter", id.host, id.origin}, "no token", false},
      {"empty token", {"/bridge?token=", id.host, id.origin}, "wrong token", false},
      {"last byte differs", {"/bridge?token=abc124", id.host, id.origin}, "wrong token", false},
      {"prefix of the token", {"/bridge?token=abc12", id.host, id.origin}, "wrong token", false},
      {"foreign host",
       {"/bridge?token=abc123", "evil:4000", id.origin},
       "foreign Host header",
       false},
      {"foreign origin",
       {"/bridge?token=abc123", id.host, "http://evil"},
       "foreign Origin header",
       false},
      {"https origin",
       {"/bridge?token=abc123", id.host, "https://127.0.0.1:4000"},
       "foreign Origin header",
       false},
      {"other path",
       {"/bridge/x?token=abc123", id.host, id.origin},
       "not the bridge address",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = admit_bridge_request(c.request, id);
    ASSERT_EQ(r.has_value(), c.admitted);
    EXPECT_EQ(c.admitted ? *r : r.error(), c.result);
  }
}

TEST(QueryValue, DecodesFormEncoding) {
  EXPECT_EQ(query_value("a=1&b=x%20y+z", "b"), "x y z");
  EXPECT_EQ(query_value("a=1&ab=2", "b"), std::nullopt);
  EXPECT_EQ(query_value("flag&b=2", "flag"), "");
  EXPECT_EQ(percent_decode("a+b%2Fc%zz%4"), "a+b/c%zz%4");
}

} // namespace
} // namespace qnvx::web_host
