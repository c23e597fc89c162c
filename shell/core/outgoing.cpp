/*
 * Collects answers and events from any thread and turns them into the text of a JSON array. push
 * and take share a mutex and a pending flag, so one drain covers the pushes before it. The deque
 * from take can go to encode_batch, which encodes it whole, or to take_batch, which removes a
 * bounded piece per call.
 */
#include "shell/core/outgoing.h"

#include <algorithm>

#include "shell/core/json.h"

namespace shell {

bool OutgoingQueue::push(Outgoing item) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
  // Three pushes before a take return true, false, false, so a single drain is scheduled for them.
  if (drain_pending_) return false;
  drain_pending_ = true;
  return true;
}

std::deque<Outgoing> OutgoingQueue::take() {
  std::deque<Outgoing> out;
  std::lock_guard lock(mutex_);
  out.swap(items_);
  // Cleared under the same lock as the swap, so a record pushed afterwards asks for its own drain
  // instead of being stranded.
  drain_pending_ = false;
  return out;
}

namespace {

bool is_sent(const Outgoing& item, std::uint64_t page,
             const std::function<bool(const std::string& event)>& has_listener) {
  return item.kind == Outgoing::Kind::Event ? has_listener(item.event) : item.page == page;
}

// Appends the record of `item` to the batch text.
void append_record(std::string& batch, const Outgoing& item) {
  batch += batch.empty() ? '[' : ',';
  if (item.kind == Outgoing::Kind::Event) {
    batch += "{\"t\":\"e\",\"e\":";
    batch += to_json_text(Json(item.event));
    batch += ",\"p\":";
  } else {
    batch += "{\"t\":\"a\",\"id\":";
    batch += std::to_string(item.id);
    batch += item.ok ? ",\"ok\":true,\"v\":" : ",\"ok\":false,\"v\":";
  }
  // Inserted without escaping, so it must already be valid JSON; the event name above is escaped
  // by the Json conversion.
  batch += item.json;
  batch += '}';
}

// The record's text, less than this much more than its name and value.
constexpr std::size_t kRecordFrame = 64;

}  // namespace

std::string encode_batch(const std::deque<Outgoing>& items, std::uint64_t page,
                         const std::function<bool(const std::string& event)>& has_listener) {
  std::string batch;
  for (const Outgoing& item : items)
    if (is_sent(item, page, has_listener)) append_record(batch, item);
  if (!batch.empty()) batch += ']';
  return batch;
}

std::string take_batch(std::deque<Outgoing>& items, std::uint64_t page,
                       const std::function<bool(const std::string& event)>& has_listener, std::size_t max_bytes) {
  std::string batch;
  while (!items.empty()) {
    Outgoing& item = items.front();
    if (is_sent(item, page, has_listener)) {
      const std::size_t size = item.json.size() + item.event.size() + kRecordFrame;
      // A record over the limit still goes out when the batch is empty; otherwise it would block
      // the front for good.
      if (!batch.empty() && batch.size() + size > max_bytes) break;
      if (batch.empty()) batch.reserve(std::min(max_bytes, size) + 1);
      append_record(batch, item);
    }
    items.pop_front();
  }
  if (!batch.empty()) batch += ']';
  return batch;
}

}  // namespace shell
