// Local stand-in of the suggestion service, for tests and local runs.
// A test build talks to it when started with ZORVI_PRODUCT_API_URL=http://127.0.0.1:<port>;
// other builds use the build setting of the same name.
//
// POST /api/v1/suggestions/server_sent_events/messages/<model> answers with a
// scripted stream. Every such request is recorded (method, path, headers in
// order, body, and the raw request bytes) for assertions.
//
// Control (tests):
//   POST /__control/scripts   {"byModel": {"<model>": script}, "queue": [script...], "default": script}
//                             replaces the scripts; a request takes the script of
//                             its model, else the next queued one, else the default;
//                             without a default, each command's own answer in the
//                             request's language (suggestion-answers.mjs)
//   GET  /__control/requests  the recorded requests
//   POST /__control/release   lets every held stream go on
//   POST /__control/reset     forgets scripts and requests
// A script file may be given instead: SUGGESTION_SCRIPT=<file.json> (same form).
//
// A script: {"status": 200, "reason": "...", "headers": {...}, "body": "...",
//            "steps": [step...]}
//   {"send": "text"}         one write (one piece on the wire)
//   {"base64": "..."}        one write of raw bytes (split anywhere, e.g. inside UTF-8)
//   {"records": [{...}]}     one write of "data: <json>\n\n" for each record
//   {"repeat": n, "records": [{...}]}
//                            the records' lines n times over, as they drain (a
//                            long stream from a short script)
//   {"delay": ms}            a pause
//   {"hold": true}           wait for /__control/release (or the client leaving)
//   {"close": true}          close the connection mid-body
//   {"reset": true}          reset the connection mid-body
//   {"timed": {"count": n, "interval": ms}}
//                            n "markdown_delta" records, one write each, whose text
//                            is the send time (epoch milliseconds, three decimals)
// After the last step the body ends normally.
//   "framing": "close"       (script key) the body has neither a length nor chunked
//                            framing: it ends when the connection closes (HTTP/1.0
//                            style), so a client cannot tell a cut body from a whole one
import http from "node:http";
import fs from "node:fs";
import { readBody } from "./read-body.mjs";
import { defaultAnswer } from "./suggestion-answers.mjs";

const MESSAGES_PATH = "/api/v1/suggestions/server_sent_events/messages/";

let config = {};
let requests = [];
let releaseWaiters = [];

function loadConfig(value) {
  config = {
    byModel: value.byModel ?? {},
    queue: [...(value.queue ?? [])],
    default: value.default ?? null,
  };
}
loadConfig(process.env.SUGGESTION_SCRIPT ? JSON.parse(fs.readFileSync(process.env.SUGGESTION_SCRIPT, "utf8")) : {});

function pickScript(model, body) {
  if (Object.hasOwn(config.byModel, model)) return config.byModel[model];
  if (config.queue.length > 0) return config.queue.shift();
  if (config.default) return config.default;
  let request = null;
  try {
    request = JSON.parse(body.toString("utf8"));
  } catch {
    // not JSON: answered as a rewrite of nothing
  }
  return defaultAnswer(request);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function json(res, status, value) {
  const text = JSON.stringify(value);
  res.writeHead(status, { "content-type": "application/json", "content-length": Buffer.byteLength(text) });
  res.end(text);
}

// A response whose body ends with the connection: the head is written by hand
// (Node's own writer always frames a body), then the bytes as they come.
function closeDelimited(req, status, reason, headers) {
  const socket = req.socket;
  const lines = [`HTTP/1.1 ${status} ${reason ?? http.STATUS_CODES[status] ?? ""}`];
  for (const [name, value] of Object.entries(headers)) lines.push(`${name}: ${value}`);
  lines.push("connection: close");
  socket.write(lines.join("\r\n") + "\r\n\r\n");
  const out = {
    write: (data) => socket.write(data),
    end: (data) => {
      if (data !== undefined) socket.write(data);
      socket.end();
    },
    on: (event, f) => socket.on(event, f),
    off: (event, f) => socket.off(event, f),
  };
  return out;
}

const recordLines = (records) => records.map((r) => `data: ${JSON.stringify(r)}\n\n`).join("");

// Writes the step's records `repeat` times, waiting for the client to take in
// what was written before writing more; stops when the client leaves.
async function repeat(res, step, gone) {
  const lines = Buffer.from(recordLines(step.records ?? []));
  for (let i = 0; i < step.repeat && !gone(); i++) {
    if (!res.write(lines)) {
      await new Promise((resolve) => {
        const done = () => {
          res.off("drain", done);
          res.off("close", done);
          resolve();
        };
        res.on("drain", done);
        res.on("close", done);
      });
    }
  }
}

async function play(script, req, res) {
  const status = script.status ?? 200;
  const headers = { "content-type": "text/event-stream", "cache-control": "no-cache", ...(script.headers ?? {}) };
  if (script.framing === "close") res = closeDelimited(req, status, script.reason, headers);
  else if (script.reason) res.writeHead(status, script.reason, headers);
  else res.writeHead(status, headers);
  if (script.body !== undefined) {
    res.end(script.body);
    return;
  }
  if (script.framing !== "close") res.flushHeaders();
  let gone = false;
  res.on("close", () => {
    gone = true;
  });
  for (const step of script.steps ?? []) {
    if (gone) return;
    if (step.send !== undefined) res.write(step.send);
    else if (step.base64 !== undefined) res.write(Buffer.from(step.base64, "base64"));
    else if (step.repeat !== undefined) await repeat(res, step, () => gone);
    else if (step.records !== undefined) res.write(recordLines(step.records));
    else if (step.delay !== undefined) await sleep(step.delay);
    else if (step.timed !== undefined) {
      for (let i = 0; i < step.timed.count && !gone; i++) {
        // Epoch milliseconds to the microsecond (Date.now() reads whole milliseconds).
        const sent = (performance.timeOrigin + performance.now()).toFixed(3);
        res.write(`data: ${JSON.stringify({ type: "markdown_delta", delta: { type: "text", text: sent } })}\n\n`);
        await sleep(step.timed.interval);
      }
    } else if (step.hold) {
      await new Promise((resolve) => {
        releaseWaiters.push(resolve);
        res.on("close", resolve);
      });
    } else if (step.close) {
      req.socket.destroy();
      return;
    } else if (step.reset) {
      req.socket.resetAndDestroy();
      return;
    }
  }
  res.end();
}

const server = http.createServer(async (req, res) => {
  try {
    const url = new URL(req.url, "http://127.0.0.1");
    if (url.pathname.startsWith("/__control/")) {
      const body = await readBody(req);
      const what = url.pathname.slice("/__control/".length);
      if (what === "scripts" && req.method === "POST") {
        loadConfig(JSON.parse(body.toString("utf8")));
        return json(res, 200, { ok: true });
      }
      if (what === "requests") return json(res, 200, requests);
      if (what === "release") {
        const w = releaseWaiters;
        releaseWaiters = [];
        w.forEach((f) => f());
        return json(res, 200, { released: w.length });
      }
      if (what === "reset") {
        loadConfig({});
        requests = [];
        return json(res, 200, { ok: true });
      }
      return json(res, 404, { error: "unknown control" });
    }
    const body = await readBody(req);
    const raw = Buffer.concat(req.socket.rawChunks ?? []);
    req.socket.rawChunks = [];
    const rawHeaders = [];
    for (let i = 0; i < req.rawHeaders.length; i += 2) rawHeaders.push([req.rawHeaders[i], req.rawHeaders[i + 1]]);
    requests.push({
      method: req.method,
      path: req.url,
      rawHeaders,
      body: body.toString("utf8"),
      raw: raw.toString("base64"),
    });
    // The path as sent (a URL parser would fold "%2E%2E" into a parent segment).
    const path = req.url.split("?")[0];
    if (req.method !== "POST" || !path.startsWith(MESSAGES_PATH)) return json(res, 404, { error: "not found" });
    const model = decodeURIComponent(path.slice(MESSAGES_PATH.length));
    await play(pickScript(model, body), req, res);
  } catch (error) {
    if (!res.headersSent) json(res, 500, { error: String(error) });
    else res.destroy();
  }
});

// The raw bytes of each request, as they came over the wire.
server.on("connection", (socket) => {
  socket.setNoDelay(true);
  socket.rawChunks = [];
  socket.on("data", (d) => socket.rawChunks.push(d));
});

server.listen(Number(process.env.PORT ?? 0), "127.0.0.1", () => {
  console.log(`listening ${server.address().port}`);
});
process.on("SIGTERM", () => {
  server.closeAllConnections?.();
  server.close(() => process.exit(0));
  setTimeout(() => process.exit(0), 500).unref();
});
