#pragma once
// The outgoing side of the bridge: answers and events wait in one queue, in the
// order they were made, until the main loop sends them to the page as one batch.
//
// A batch is a JSON array of records:
//
//   {"t":"a","id":<call id>,"ok":true|false,"v":<value or error text>}   an answer
//   {"t":"e","e":"<event name>","p":<payload>}                          an event
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace shell {

struct Outgoing {
  enum class Kind { Answer, Event };
  Kind kind = Kind::Answer;
  std::uint64_t id = 0;    // answers: the call id
  std::uint64_t page = 0;  // answers: the page load that made the call
  bool ok = true;          // answers: resolved (true) or rejected
  std::string event;       // events: the name
  std::string json;        // the answer's value or the event's payload, as JSON text
};

// Safe to use from any thread.
class OutgoingQueue {
 public:
  // Adds one record. True when the queue had no drain pending, so the caller
  // must schedule one; a drain takes everything queued by then.
  bool push(Outgoing item);
  // Everything queued, in order; the next push asks for a new drain.
  std::deque<Outgoing> take();

 private:
  std::mutex mutex_;
  std::deque<Outgoing> items_;
  bool drain_pending_ = false;
};

// The batch text of `items` for the page of load `page`: an answer made for an
// earlier page load is left out (the page that asked has gone, and its call ids
// mean nothing to the new page), and so is an event without a listener. Empty
// when nothing is left.
std::string encode_batch(const std::deque<Outgoing>& items, std::uint64_t page,
                         const std::function<bool(const std::string& event)>& has_listener);

// The same for the records at the front of `items`, taken from it, as many as
// fit in `max_bytes` of batch text (always at least one): a flood reaches the
// page in batches of bounded size. Empty when nothing was left to send (then
// `items` is empty too).
std::string take_batch(std::deque<Outgoing>& items, std::uint64_t page,
                       const std::function<bool(const std::string& event)>& has_listener, std::size_t max_bytes);

}  // namespace shell
