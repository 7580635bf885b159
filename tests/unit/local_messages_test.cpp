// The lines of the agent's socket: what clients may send, and what the core sends back.

#include "ipc/client_message.hpp"
#include "ipc/core_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vornix::ipc {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A line as the core reads it, without its line break; fails the test when the line is not one line.
Result<ClientMessage> read_back(const std::string& line) {
  EXPECT_TRUE(line.ends_with('\n'));
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  return parse_client_message(std::string_view{line}.substr(0, line.size() - 1));
}

TEST(ClientMessageTest, ReadsEachKindOfCall) {
  const auto command = parse_client_message(R"({"id":7,"command":"get_status","arguments":{"b":1,"a":[2]}})");
  ASSERT_TRUE(command);
  const auto& call = std::get<CommandCall>(*command);
  EXPECT_EQ(call.id, 7U);
  EXPECT_EQ(call.name, "get_status");
  EXPECT_EQ(call.arguments, json::parse(R"({"b":1,"a":[2]})"));

  const auto bare = parse_client_message(R"({"id":0,"command":"get_settings"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(std::get<CommandCall>(*bare).arguments, json::object());

  const auto fetch = parse_client_message(R"({"id":8,"fetch":{"method":"GET","url":"http://localhost:8080/x"}})");
  ASSERT_TRUE(fetch);
  EXPECT_EQ(std::get<FetchCall>(*fetch).request, (json{{"method", "GET"}, {"url", "http://localhost:8080/x"}}));

  const auto control = parse_client_message(R"({"id":9,"control":"attach","role":"window"})");
  ASSERT_TRUE(control);
  EXPECT_EQ(std::get<ControlCall>(*control).name, "attach");
  EXPECT_EQ(std::get<ControlCall>(*control).message.at("role"), "window");
}

TEST(ClientMessageTest, RefusesWhatIsNotOneCallWithAnId) {
  for (const char* line : {
           "", "garbage", "[]", R"({"command":"get_status"})", R"({"id":-1,"command":"get_status"})",
           R"({"id":1.5,"command":"get_status"})", R"({"id":"1","command":"get_status"})", R"({"id":1})",
           R"({"id":1,"command":"a","control":"b"})", R"({"id":1,"command":5})", R"({"id":1,"control":null})",
           R"({"id":1,"id":2,"command":"get_status"})", R"({"id":1,"command":"x"} {"id":2,"command":"y"})",
           R"({"id":1,"command":"x","arguments":{},"argumentsText":"{}"})",
           R"({"id":1,"command":"x","argumentsText":{}})", R"({"id":1,"fetch":{},"fetchText":"{}"})",
           R"({"id":1,"fetchText":null})",
       }) {
    EXPECT_FALSE(parse_client_message(line)) << line;
  }
}

TEST(ClientMessageTest, BuildsLinesTheCoreReads) {
  const json arguments{{"settings", {{"text", "line\nbreak"}}}};
  const auto parsed = read_back(command_call_line(3, "save_settings", arguments));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(std::get<CommandCall>(*parsed).arguments, arguments);

  const auto second =
      read_back(control_call_line(4, {{"control", "second_start"}, {"arguments", {"vornix://auth?token=a"}}}));
  ASSERT_TRUE(second);
  EXPECT_EQ(std::get<ControlCall>(*second).id, 4U);
}

// The window puts a page's text on the line unread; the core reads it into the value the page
// meant, line breaks and all.
TEST(ClientMessageTest, ReadsThePagesTextIntoItsValue) {
  const std::pair<std::string, json> cases[] = {
      {R"({"settings":{"text":"line\nbreak","port":4455}})", {{"settings", {{"text", "line\nbreak"}, {"port", 4455}}}}},
      {"{\n  \"width\": 504,\r\n  \"height\": 816\n}\n", {{"width", 504}, {"height", 816}}},
      // The dispatcher, not the line, refuses what is not an object.
      {"[504,816]", json::array({504, 816})},
  };
  for (const auto& [text, value] : cases) {
    const auto command = read_back(page_command_call_line(5, "resize_window", text));
    ASSERT_TRUE(command) << text;
    const auto& call = std::get<CommandCall>(*command);
    EXPECT_EQ(call.id, 5U);
    EXPECT_EQ(call.name, "resize_window");
    EXPECT_EQ(call.arguments, value) << text;
  }

  const auto fetch = read_back(page_fetch_call_line(6, R"({"method":"GET","url":"http://localhost:8080/x"})"));
  ASSERT_TRUE(fetch);
  EXPECT_EQ(std::get<FetchCall>(*fetch).id, 6U);
  EXPECT_EQ(std::get<FetchCall>(*fetch).request, (json{{"method", "GET"}, {"url", "http://localhost:8080/x"}}));
}

// A page waits for the answer to its call: text that is not JSON is refused under the call's id,
// with the reason, and nothing in it becomes part of the line, another call or another member.
TEST(ClientMessageTest, RefusesThePagesTextThatIsNotJsonUnderTheCallsId) {
  const std::pair<std::string, std::string> cases[] = {
      {"{settings:", "save_settings: invalid arguments: malformed JSON at byte 2"},
      {R"({"settings":{"obsHost":"a","obsHost":"b"}})", "save_settings: invalid arguments: duplicate field 'obsHost'"},
      {"", "save_settings: invalid arguments: malformed JSON at byte 1"},
      // How the page's JSON.stringify writes a lone surrogate, which names no character.
      {R"({"settings":{"obsHost":"\ud800"}})", "save_settings: invalid arguments: malformed JSON at byte 31"},
      {R"({}, "fetch": {"method":"GET","url":"http://localhost:8080/"})",
       "save_settings: invalid arguments: malformed JSON at byte 3"},
      {"{}}\n{\"id\":9,\"control\":\"quit\"}", "save_settings: invalid arguments: malformed JSON at byte 3"},
  };
  for (const auto& [text, error] : cases) {
    const auto command = read_back(page_command_call_line(7, "save_settings", text));
    ASSERT_TRUE(command) << text;
    const auto* refused = std::get_if<RefusedCall>(&*command);
    ASSERT_NE(refused, nullptr) << text;
    EXPECT_EQ(refused->id, 7U);
    EXPECT_EQ(refused->error, error) << text;
  }

  const auto fetch = read_back(page_fetch_call_line(8, "not json"));
  ASSERT_TRUE(fetch);
  ASSERT_TRUE(std::holds_alternative<RefusedCall>(*fetch));
  EXPECT_EQ(std::get<RefusedCall>(*fetch).id, 8U);
  EXPECT_EQ(std::get<RefusedCall>(*fetch).error, "fetch: invalid request: malformed JSON at byte 2");
}

TEST(CoreMessageTest, AnswersEventsAndDirectivesReadBackAsSent) {
  const std::string value = answer_line(5, success(ordered_json{{"b", 1}, {"a", nullptr}}));
  EXPECT_EQ(value, "{\"id\":5,\"ok\":true,\"value\":{\"b\":1,\"a\":null}}\n");
  const auto answer = parse_core_message(value);
  ASSERT_TRUE(answer);
  EXPECT_EQ(std::get<Answer>(*answer).id, 5U);
  // The body is what the pages' bridge passes on, in the order the command built it.
  EXPECT_EQ(std::get<Answer>(*answer).body.dump(), R"({"ok":true,"value":{"b":1,"a":null}})");

  const auto error = parse_core_message(answer_line(std::nullopt, failure<ordered_json>("a message is one JSON object")));
  ASSERT_TRUE(error);
  EXPECT_FALSE(std::get<Answer>(*error).id);
  EXPECT_EQ(std::get<Answer>(*error).body.dump(), R"({"ok":false,"error":"a message is one JSON object"})");

  const auto event = parse_core_message(event_line("obs-status", EventPayload{{"connected", true}}));
  ASSERT_TRUE(event);
  EXPECT_EQ(std::get<Event>(*event).name, "obs-status");
  EXPECT_EQ(std::get<Event>(*event).payload, (EventPayload{{"connected", true}}));

  const auto directive = parse_core_message(directive_line("resize", {{"height", 816}, {"width", 504}}));
  ASSERT_TRUE(directive);
  EXPECT_EQ(std::get<Directive>(*directive).name, "resize");
  EXPECT_EQ(std::get<Directive>(*directive).message.at("width"), 504);
}

TEST(CoreMessageTest, ReplacesBytesThatAreNotUtf8AndIgnoresStrangeLines) {
  EXPECT_EQ(answer_line(1, success(ordered_json("a\xff"))), "{\"id\":1,\"ok\":true,\"value\":\"a\xEF\xBF\xBD\"}\n");
  for (const char* line : {"", "{}", "[1]", R"({"id":"x","ok":true})", R"({"id":1})", R"({"event":1,"payload":{}})",
                           R"({"event":"x"})", R"({"directive":false})"}) {
    EXPECT_FALSE(parse_core_message(line)) << line;
  }
}

}  // namespace
}  // namespace vornix::ipc
