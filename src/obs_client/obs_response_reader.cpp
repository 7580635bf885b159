/*
 * Carries OBS's answers from one identified connection back to whoever asked. read_obs_responses
 * reads each message and stops at OBS's exit event or a failed read. It matches request responses
 * against the shared pending table. Each matched answer is settled in the activity log, then
 * handed to the relay at once when it has a correlation id. Failing that, hand_back queues it,
 * after first taking the answer's size from the byte budget.
 */
#include "obs_client/obs_response_reader.hpp"

#include "diagnostics/line_text.hpp"
#include "json/socket_json.hpp"
#include "obs_client/obs_messages.hpp"

#include <chrono>
#include <utility>

namespace vornix {

namespace {

void report_dropped(DiagnosticSink& diagnostics, const std::string& correlation_id) {
  diagnostics.failure("[OBS] the relay link is not taking answers, response dropped for correlationId=" +
                      quoted_for_line(correlation_id));
}

}  // namespace

boost::asio::awaitable<void> hand_back(ObsResponseRoute route, std::string correlation_id,
                                       nlohmann::json response_data, std::size_t size,
                                       DiagnosticSink& diagnostics) {
  // Waits up to room_wait for the bytes; the held share then travels inside the answer.
  auto held = co_await route.budget->take(size, route.room_wait);
  if (!held) {
    report_dropped(diagnostics, correlation_id);
    co_return;
  }
  ObsResponse answer{correlation_id, std::move(response_data), std::move(*held)};
  // A second wait of up to room_wait, this time for room in the channel.
  if (!co_await route.responses.send_within(std::move(answer), route.room_wait)) {
    report_dropped(diagnostics, correlation_id);
  }
}

boost::asio::awaitable<ReadEnd> read_obs_responses(std::shared_ptr<WebSocketConnection> connection,
                                                      ObsResponseRoute route,
                                                      DiagnosticSink& diagnostics) {
  for (;;) {
    auto text = co_await connection->read();
    if (!text) co_return text.error();
    auto message = parse_socket_json(*text);
    if (!message) continue;
    // OBS closes its server only after its shutdown has run, which can take a while: the link
    // says OBS is gone at once.
    if (obs_messages::announces_exit(*message)) co_return ReadEnd{ReadEnd::Kind::closed, std::nullopt, "OBS is shutting down"};
    auto response = obs_messages::request_response(std::move(*message));
    if (!response) continue;
    // take removes the entry, so a second answer with the same id finds nothing and is dropped.
    auto pending = route.pending_requests->take(response->request_id);
    if (!pending) continue;
    route.activity.settle(pending->activity_id,
                          response->succeeded ? ActivityOutcome::answered : ActivityOutcome::failed, text->size(),
                          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - pending->sent),
                          response->output_active);
    if (!pending->correlation_id) continue;
    ObsResponse answer{std::move(*pending->correlation_id), std::move(response->response_data)};
    if (const auto relay = route.relay.lock(); relay && relay->send_now(answer)) continue;
    // The size of the message's text stands for the answer's size in the budget.
    co_await hand_back(route, std::move(answer.correlation_id), std::move(answer.response_data), text->size(),
                       diagnostics);
  }
}

}  // namespace vornix
