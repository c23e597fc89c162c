#include "shell/core/outgoing.h"

#include "shell/core/json.h"

namespace shell {

bool OutgoingQueue::push(Outgoing item) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
  if (drain_pending_) return false;
  drain_pending_ = true;
  return true;
}

std::deque<Outgoing> OutgoingQueue::take() {
  std::deque<Outgoing> out;
  std::lock_guard lock(mutex_);
  out.swap(items_);
  drain_pending_ = false;
  return out;
}

std::string encode_batch(const std::deque<Outgoing>& items, std::uint64_t page,
                         const std::function<bool(const std::string& event)>& has_listener) {
  std::string batch = "[";
  bool first = true;
  for (const Outgoing& item : items) {
    bool is_event = item.kind == Outgoing::Kind::Event;
    if (is_event && !has_listener(item.event)) continue;
    if (!is_event && item.page != page) continue;
    if (!first) batch += ',';
    first = false;
    if (is_event) {
      batch += "{\"t\":\"e\",\"e\":";
      batch += to_json_text(Json(item.event));
      batch += ",\"p\":";
    } else {
      batch += "{\"t\":\"a\",\"id\":";
      batch += std::to_string(item.id);
      batch += item.ok ? ",\"ok\":true,\"v\":" : ",\"ok\":false,\"v\":";
    }
    batch += item.json;
    batch += '}';
  }
  if (first) return {};
  batch += ']';
  return batch;
}

}  // namespace shell
