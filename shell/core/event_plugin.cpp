/*
 * Keeps the listener ids the page holds for each event name and answers its listen, unlisten, emit
 * and emit_to calls. The engine asks has_listener while it builds a batch and calls clear when a
 * page load is committed. Listen and unlisten run on the main thread, as those two do, so the map
 * needs no lock.
 */
#include "shell/core/event_plugin.h"

#include "shell/core/args.h"

namespace shell {

bool EventPlugin::has_listener(const std::string& event) const {
  auto it = listeners_.find(event);
  return it != listeners_.end() && !it->second.empty();
}

void EventPlugin::clear() { listeners_.clear(); }

std::map<std::string, CommandEntry> EventPlugin::commands() {
  std::map<std::string, CommandEntry> out;
  out["listen"] = {RunOn::Main, [this](Invocation inv) {
                     try {
                       std::string event = decode_string("listen", inv.args(), "event");
                       if (!is_valid_event_name(event)) {
                         inv.reject(
                             "invalid args `event` for command `listen`: Event name must include only "
                             "alphanumeric characters, `-`, `/`, `:` and `_`.");
                         return;
                       }
                       // Ids go on rising after clear, so an id handed to an earlier page load
                       // never names a listener of the current one.
                       std::uint64_t id = next_id_++;
                       listeners_[event][id] = true;
                       inv.resolve(id);
                     } catch (const ArgsError& e) {
                       inv.reject(e.what());
                     }
                   }};
  out["unlisten"] = {RunOn::Main, [this](Invocation inv) {
                       try {
                         std::string event = decode_string("unlisten", inv.args(), "event");
                         const Json& id = require_key("unlisten", inv.args(), "eventId");
                         // An eventId that is not an unsigned number, or that names no listener,
                         // removes nothing and the call still resolves with null.
                         if (id.is_number_unsigned()) {
                           auto it = listeners_.find(event);
                           if (it != listeners_.end()) {
                             it->second.erase(id.get<std::uint64_t>());
                             // Dropping the emptied entry keeps the map from growing with every
                             // name once listened to.
                             if (it->second.empty()) listeners_.erase(it);
                           }
                         }
                         inv.resolve(nullptr);
                       } catch (const ArgsError& e) {
                         inv.reject(e.what());
                       }
                     }};
  auto emit = [](Invocation inv) {
    try {
      std::string event = decode_string("emit", inv.args(), "event");
      static const Json kNull;
      // A missing payload goes out as JSON null.
      auto it = inv.args().find("payload");
      inv.app().emit(event, it != inv.args().end() ? *it : kNull);
      inv.resolve(nullptr);
    } catch (const ArgsError& e) {
      inv.reject(e.what());
    }
  };
  out["emit"] = {RunOn::Main, emit};
  // Only event and payload are read here too.
  out["emit_to"] = {RunOn::Main, emit};
  return out;
}

}  // namespace shell
