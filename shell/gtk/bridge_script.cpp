#include "shell/gtk/bridge_script.h"

namespace shell::gtk {

namespace {

// Calls go out as one JSON text per message; answers and events come back in
// batches through receive(), in the order the native side made them. A
// listener's handler is installed synchronously when the listen answer is
// read, so an event that follows the answer in the same batch is not missed.
constexpr const char* kScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zorvi;
  if (!handler) return;
  const key = "@KEY@";
  const post = handler.postMessage.bind(handler);
  let nextId = 1;
  const pending = new Map();
  const listeners = new Map();

  function call(cmd, args, onAnswer) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject, onAnswer });
      try {
        post(JSON.stringify({ key, id, cmd, args: args === undefined ? {} : args }));
      } catch (e) {
        pending.delete(id);
        reject(String(e));
      }
    });
  }

  function invoke(cmd, args) {
    return call(String(cmd), args);
  }

  function listen(event, handler) {
    return call("plugin:event|listen", { event }, (eventId) => {
      let byId = listeners.get(event);
      if (!byId) listeners.set(event, (byId = new Map()));
      byId.set(eventId, handler);
    }).then((eventId) => () => unlisten(event, eventId));
  }

  function unlisten(event, eventId) {
    const byId = listeners.get(event);
    if (byId) {
      byId.delete(eventId);
      if (byId.size === 0) listeners.delete(event);
    }
    return call("plugin:event|unlisten", { event, eventId });
  }

  function receive(batchText) {
    const batch = JSON.parse(batchText);
    for (const item of batch) {
      if (item.t === "a") {
        const p = pending.get(item.id);
        if (!p) continue;
        pending.delete(item.id);
        if (item.ok) {
          if (p.onAnswer) p.onAnswer(item.v);
          p.resolve(item.v);
        } else {
          p.reject(item.v);
        }
      } else if (item.t === "e") {
        const byId = listeners.get(item.e);
        if (!byId) continue;
        for (const [id, fn] of Array.from(byId)) {
          try {
            fn({ event: item.e, id, payload: item.p });
          } catch (e) {
            console.error(e);
          }
        }
      }
    }
  }

  Object.defineProperty(window, "__ZORVI_IPC__", {
    value: Object.freeze({ invoke, listen, unlisten, receive }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();)JS";

}  // namespace

std::string bridge_script(const std::string& key) {
  std::string s = kScript;
  s.replace(s.find("@KEY@"), 5, key);
  return s;
}

}  // namespace shell::gtk
