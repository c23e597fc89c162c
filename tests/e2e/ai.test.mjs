// The AI commands in the real program, against the local suggestion stand-in:
// the page subscribes to its channel, invokes a command, and receives the
// stream's records in order before the answer.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, startServer, sleep } from "./harness.mjs";
import { control as controlStandin } from "./ui-helpers.mjs";

const TOKEN = "e2e-access-token-5b1c9a";
let standin;
let app;

const control = (path, body) => controlStandin(standin, path, body);
const data = (records) => records.map((r) => `data: ${JSON.stringify(r)}\n\n`).join("");

before(async () => {
  standin = await startServer("suggestion-server.mjs");
  app = await startApp({ env: { ZORVI_PRODUCT_API_URL: standin.url } });
  await app.hook("bridge");
});
after(async () => {
  await app?.close();
  await standin?.stop();
});

// Subscribes to the channel and the loading indicator, invokes the command,
// and returns everything the page saw, in order, the answer last.
function run(command, args) {
  return app.executeAsync(
    `const [command, args, done] = arguments;
     const bridge = window.__ZORVI_TEST__.bridge;
     const seen = [];
     Promise.all([
       bridge.listen(args.listeningEventName, (e) => seen.push(["channel", e.event, e.payload])),
       bridge.listen("loading-indicator-events", (e) => seen.push(["loading", e.event, e.payload])),
     ]).then(async (stops) => {
       let answer;
       try {
         answer = { ok: true, value: await bridge.invoke(command, args) };
       } catch (value) {
         answer = { ok: false, value };
       }
       // Records emitted before the answer are already queued ahead of it.
       seen.push(["answer", answer]);
       for (const stop of stops) await stop();
       done(seen);
     }, (e) => done(String(e)));`,
    command,
    args,
  );
}

const args = (channel) => ({
  messages: [
    { role: "system", content: "Write." },
    { role: "user", content: "인사말" },
  ],
  model: "gpt-4.1-mini",
  accessToken: TOKEN,
  listeningEventName: channel,
  nodeId: "node-1",
});

test("insert_content streams start, the updates and end to its channel, then answers null", async () => {
  await control("/__control/reset", {});
  const korean = Buffer.from(data([{ type: "markdown_delta", delta: { type: "text", text: "세계\n" } }]));
  const cut = korean.indexOf(Buffer.from("세")) + 1; // inside the first syllable
  await control("/__control/scripts", {
    default: {
      status: 200,
      steps: [
        { send: data([{ type: "message_start" }]) },
        { delay: 40 },
        { send: data([{ type: "markdown_delta", delta: { type: "text", text: 'Hello "there" ' } }]) },
        { delay: 40 },
        { base64: korean.subarray(0, cut).toString("base64") },
        { delay: 40 },
        { base64: korean.subarray(cut).toString("base64") },
        { send: data([{ type: "content_block_delta", delta: { type: "text", text: "progress" } }]) },
        { send: data([{ type: "message_stop" }]) },
      ],
    },
  });
  const channel = "slate-inline-insert-events:0f1e2d3c4b5a";
  const seen = await run("insert_content", args(channel));
  assert.deepEqual(seen, [
    ["loading", "loading-indicator-events", { event_type: "start", delta: null }],
    ["channel", channel, { event_type: "start", delta: null }],
    ["channel", channel, { event_type: "update", delta: 'Hello "there" ' }],
    ["channel", channel, { event_type: "update", delta: "세계\n" }],
    ["loading", "loading-indicator-events", { event_type: "update", delta: "progress" }],
    ["channel", channel, { event_type: "end", delta: null }],
    ["loading", "loading-indicator-events", { event_type: "end", delta: null }],
    ["answer", { ok: true, value: null }],
  ]);
  const requests = await control("/__control/requests");
  assert.equal(requests.length, 1);
  assert.equal(requests[0].path, "/api/v1/suggestions/server_sent_events/messages/gpt-4.1-mini");
  assert.deepEqual(JSON.parse(requests[0].body), {
    model: "gpt-4.1-mini",
    messages: [
      { content: "Write.", role: "system" },
      { content: "인사말", role: "user" },
    ],
    tools: null,
  });
  assert.deepEqual(
    requests[0].rawHeaders.filter(([name]) => name === "authorization"),
    [["authorization", `Bearer ${TOKEN}`]],
  );
});

test("a 429 answer rejects with its status text, after the loading indicator's start only", async () => {
  await control("/__control/reset", {});
  await control("/__control/scripts", { default: { status: 429, reason: "Slow down", body: "{}" } });
  const channel = "slate-inline-insert-events:429";
  const seen = await run("insert_content", args(channel));
  assert.deepEqual(seen, [
    ["loading", "loading-indicator-events", { event_type: "start", delta: null }],
    ["answer", { ok: false, value: "429 Too Many Requests" }],
  ]);
});

test("ask_agent streams item updates and stop, and prints its messages line", async () => {
  await control("/__control/reset", {});
  await control("/__control/scripts", {
    default: {
      status: 200,
      steps: [
        { send: data([{ type: "content_block_delta", item_id: "msg-1", delta: { text: "Listing" } }]) },
        { send: data([{ type: "function_call_start", function_id: "fc-1", function_name: "list_files" }]) },
        {
          send: data([
            { type: "function_call", function_id: "fc-1", function_name: "list_files", function_arguments: "{}" },
          ]),
        },
        { send: data([{ type: "message_stop" }]) },
      ],
    },
  });
  const seen = await run("ask_agent", {
    ...args("ask-agent-events"),
    tools: [{ type: "function", name: "list_files" }],
  });
  assert.deepEqual(seen, [
    ["channel", "ask-agent-events", { event_type: "update", delta: "Listing", item_id: "msg-1" }],
    [
      "channel",
      "ask-agent-events",
      { event_type: "function_call_start", function_id: "fc-1", function_name: "list_files", function_arguments: "" },
    ],
    [
      "channel",
      "ask-agent-events",
      { event_type: "function_call_done", function_id: "fc-1", function_name: "list_files", function_arguments: "{}" },
    ],
    ["channel", "ask-agent-events", { event_type: "stop" }],
    ["answer", { ok: true, value: null }],
  ]);
  assert.match(app.output(), /^messages: \[.*"인사말".*\]$/m);
});

// A body with neither a length nor chunked framing ends when the connection
// closes: cut before "message_stop" it is no answer, whatever the command.
const COMMANDS = [
  "insert_content",
  "insert_content_bombs",
  "replace_content",
  "replace_selected_content",
  "rewrite_node",
  "revise_content",
  "ask_agent",
];
for (const command of COMMANDS) {
  test(`${command}: a close-delimited body is whole only with message_stop`, async () => {
    const withTools = command === "revise_content" || command === "ask_agent";
    const commandArgs = (channel) => ({
      ...args(channel),
      ...(withTools ? { tools: [{ type: "function", name: "list_files" }] } : {}),
    });
    const pieces = [
      { type: "message_start" },
      { type: "markdown_delta", delta: { type: "text", text: "cut " } },
      { type: "content_block_delta", item_id: "i-1", delta: { type: "text", text: "off" } },
    ];
    for (const { stop, answer } of [
      { stop: false, answer: { ok: false, value: "Failed to read Zorvi stream" } },
      { stop: true, answer: { ok: true, value: null } },
    ]) {
      await control("/__control/reset", {});
      await control("/__control/scripts", {
        default: {
          status: 200,
          framing: "close",
          steps: [{ send: data(pieces) }, { delay: 40 }, ...(stop ? [{ send: data([{ type: "message_stop" }]) }] : [])],
        },
      });
      const channel = `close-delimited-${command}-${stop}`;
      const seen = await run(command, commandArgs(channel));
      assert.deepEqual(seen.at(-1), ["answer", answer], `${command} with${stop ? "" : "out"} message_stop`);
      const closing = seen.filter(([, , payload]) => payload && ["end", "stop"].includes(payload.event_type));
      if (!stop) assert.deepEqual(closing, [], "no closing record is invented");
      else assert.ok(closing.length > 0, "the closing record of message_stop");
      const requests = await control("/__control/requests");
      assert.equal(requests.length, 1);
    }
  });
}

test("no access token reaches the log or standard output", async () => {
  // Let the log file catch up with the runs above.
  await sleep(300);
  assert.ok(app.output().includes("Starting content suggestion stream..."), "the runs were logged");
  assert.equal(app.output().includes(TOKEN), false);
  assert.equal(app.log().includes(TOKEN), false);
});

// Many records of several streams at once: while one delivery is on its way to
// the page the next ones gather, and every listener still sees its stream
// whole and in order, closed before its command answers.
test("bursts of records from concurrent streams arrive whole, in order, before each answer", async () => {
  await control("/__control/reset", {});
  const burst = (from, n) =>
    Array.from({ length: n }, (_, i) => ({ type: "markdown_delta", delta: { type: "text", text: String(from + i) } }));
  const steps = [{ records: [{ type: "message_start" }] }];
  for (let k = 0; k < 6; k++) steps.push({ records: burst(k * 50, 50) }, { delay: 3 });
  steps.push({ records: [{ type: "message_stop" }] });
  await control("/__control/scripts", { default: { status: 200, steps } });
  const streams = 8;
  const result = await app.executeAsync(
    `const [streams, base, done] = arguments;
     const bridge = window.__ZORVI_TEST__.bridge;
     const seen = Array.from({ length: streams }, () => []);
     const channels = seen.map((_, i) => "burst-events:" + i);
     Promise.all(channels.map((ch, i) => bridge.listen(ch, (e) => seen[i].push(e.payload.event_type === "update" ? e.payload.delta : e.payload.event_type))))
       .then(async (stops) => {
         await Promise.all(channels.map((ch, i) =>
           bridge.invoke("insert_content", { ...base, listeningEventName: ch }).then(
             (v) => seen[i].push("answer:" + JSON.stringify(v)), (e) => seen[i].push("failed:" + e))));
         for (const stop of stops) await stop();
         done(seen);
       }, (e) => done(String(e)));`,
    streams,
    { ...args("unused"), listeningEventName: undefined },
  );
  const expected = ["start", ...Array.from({ length: 300 }, (_, i) => String(i)), "end", "answer:null"];
  assert.equal(result.length, streams);
  for (const seen of result) assert.deepEqual(seen, expected);
});
