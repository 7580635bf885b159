// The lines of the agent's socket: what clients may send, and what the core sends back.

#include "ipc/client_message.hpp"
#include "ipc/core_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vornix::ipc {
namespace {

using nlohmann::ordered_json;

TEST(ClientMessageTest, ReadsEachKindOfCall) {
  const auto command = parse_client_message(R"({"id":7,"command":"get_status","arguments":{"b":1,"a":[2]}})");
  ASSERT_TRUE(command);
  const auto& call = std::get<CommandCall>(*command);
  EXPECT_EQ(call.id, 7U);
  EXPECT_EQ(call.name, "get_status");
  EXPECT_EQ(call.arguments, R"({"a":[2],"b":1})");

  const auto bare = parse_client_message(R"({"id":0,"command":"get_settings"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(std::get<CommandCall>(*bare).arguments, "{}");

  const auto fetch = parse_client_message(R"({"id":8,"fetch":{"method":"GET","url":"http://localhost:8080/x"}})");
  ASSERT_TRUE(fetch);
  EXPECT_EQ(std::get<FetchCall>(*fetch).request, R"({"method":"GET","url":"http://localhost:8080/x"})");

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
       }) {
    EXPECT_FALSE(parse_client_message(line)) << line;
  }
}

TEST(ClientMessageTest, BuildsLinesTheCoreReads) {
  const std::string line = command_call_line(3, "save_settings", {{"settings", {{"text", "line\nbreak"}}}});
  ASSERT_TRUE(line.ends_with('\n'));
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const auto parsed = parse_client_message(std::string_view{line}.substr(0, line.size() - 1));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(std::get<CommandCall>(*parsed).arguments, R"({"settings":{"text":"line\nbreak"}})");

  const std::string control = control_call_line(4, {{"control", "second_start"}, {"arguments", {"vornix://auth?token=a"}}});
  const auto second = parse_client_message(std::string_view{control}.substr(0, control.size() - 1));
  ASSERT_TRUE(second);
  EXPECT_EQ(std::get<ControlCall>(*second).id, 4U);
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
