#include "shell/core/bridge_script.h"

#include "shell/core/json.h"

namespace shell {

namespace {

// The page's end of the wire protocol (the host's end is shell/core/engine.cpp,
// the page's callers use web/src/lib/bridge.ts). Calls go out as one message
// each: the key, the call id, the command name and the arguments, one per line
// (shell/core/bridge_message.h). Answers and events come back in batches
// through receive(), in the order the native side made them (encode_batch in
// shell/core/outgoing.h). A listener's handler is installed synchronously when
// the listen answer is read, so an event that follows the answer in the same
// batch is not missed.
//
// The script runs before any script of the page and keeps its own references
// to everything it uses, so a page script that replaces JSON.stringify, a
// prototype method or Object.prototype.toJSON later never sees the key: the key
// is only ever joined to other strings. Strings go out well formed (a lone
// surrogate becomes U+FFFD), so a broken character in a document cannot make
// a call unreadable.
constexpr const char* kScript = R"JS((() => {
  const post = @POST@;
  if (typeof post !== "function") return;
  const key = "@KEY@";
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toWellFormed = String.prototype.toWellFormed;
  const StringOf = String;
  const NumberOf = Number;
  const PromiseOf = Promise;
  const create = Object.create;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const floor = Math.floor;
  const random = Math.random;
  const logError = console.error;
  const wellFormed = (value) => (typeof value === "string" ? apply(toWellFormed, value, []) : value);
  const replacer = (_key, value) => wellFormed(value);

  // Ids are unique for the run: each page load starts at its own random base.
  let nextId = (floor(random() * 0xfffff) + 1) * 0x100000000;
  const pending = create(null);
  const listeners = create(null);

  function call(cmd, args, onAnswer) {
    return new PromiseOf((resolve, reject) => {
      const id = nextId++;
      pending[id] = freeze({ __proto__: null, resolve, reject, onAnswer });
      try {
        const name = stringify(wellFormed(StringOf(cmd)));
        const body = stringify(args === undefined ? {} : args, replacer);
        post(key + "\n" + id + "\n" + name + "\n" + body);
      } catch (e) {
        delete pending[id];
        reject(StringOf(e));
      }
    });
  }

  function invoke(cmd, args) {
    return call(cmd, args);
  }

  function listen(event, handler) {
    return call("plugin:event|listen", { event }, (eventId) => {
      let byId = listeners[event];
      if (!byId) listeners[event] = byId = create(null);
      byId[eventId] = handler;
    }).then((eventId) => () => unlisten(event, eventId));
  }

  function unlisten(event, eventId) {
    const byId = listeners[event];
    if (byId) {
      delete byId[eventId];
      let empty = true;
      for (const _ in byId) {
        empty = false;
        break;
      }
      if (empty) delete listeners[event];
    }
    return call("plugin:event|unlisten", { event, eventId });
  }

  function receive(batchText) {
    const batch = parse(batchText);
    for (let i = 0; i < batch.length; i++) {
      const item = batch[i];
      if (item.t === "a") {
        const p = pending[item.id];
        if (!p) continue;
        delete pending[item.id];
        if (item.ok) {
          if (p.onAnswer) p.onAnswer(item.v);
          p.resolve(item.v);
        } else {
          p.reject(item.v);
        }
      } else if (item.t === "e") {
        const byId = listeners[item.e];
        if (!byId) continue;
        const ids = [];
        for (const id in byId) ids[ids.length] = id;
        for (let j = 0; j < ids.length; j++) {
          const fn = byId[ids[j]];
          if (!fn) continue;
          try {
            fn({ event: item.e, id: NumberOf(ids[j]), payload: item.p });
          } catch (e) {
            apply(logError, console, [e]);
          }
        }
      }
    }
  }

  defineProperty(window, "__ZORVI_IPC__", {
    __proto__: null,
    value: freeze({ __proto__: null, invoke, listen, unlisten, receive }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();)JS";

}  // namespace

std::string bridge_script(const std::string& key, const std::string& post) {
  std::string s = kScript;
  s.replace(s.find("@POST@"), 6, post);
  s.replace(s.find("@KEY@"), 5, key);
  return s;
}

}  // namespace shell
