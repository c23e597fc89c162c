// The agent chat in the real window against the suggestion stand-in: Ctrl+L
// opens the sheet, answers stream into it, a create_file card makes and
// rewrites a document, a list_file_tree card sends its output back, and a
// read_file of a path outside the workspace reads nothing; en and ko.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync, readFileSync, existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { CTRL, SHIFT, ENTER, sleep, md, setLanguage, suggestionSession } from "./ui-helpers.mjs";

const TOKEN = "e2e-chat-token-5b21";
const CANARY = "CANARY-do-not-send-9e4d";
const REFUSAL = "Error reading file: OutsideWorkspaceError: the path lies outside the workspace folder";
const LIMIT = { timeout: 600000 };

let app;
let ws;
const { control } = suggestionSession({
  token: TOKEN,
  hooks: ["ai", "chat", "workspace"],
  workspace: true,
  ready: (session) => {
    ({ app, ws } = session);
    // A document beside the workspace folder, out of the agent's reach.
    writeFileSync(join(dirname(ws), "canary.json"), JSON.stringify([{ type: "p", children: [{ text: CANARY }] }]));
  },
});

const text = (item_id, t) => ({ type: "content_block_delta", item_id, delta: { type: "text", text: t } });
const callStart = (function_id, function_name) => ({ type: "function_call_start", function_id, function_name });
const call = (function_id, function_name, args) => ({
  type: "function_call",
  function_id,
  function_name,
  function_arguments: JSON.stringify(args),
});
/** Where a script waits for /__control/release. */
const HOLD = "hold";
/** A stream of record groups a little apart (or held), ended by "message_stop". */
const script = (...groups) => ({
  status: 200,
  steps: [
    { records: [{ type: "message_start" }] },
    ...groups.flatMap((records) => (records === HOLD ? [{ hold: true }] : [{ delay: 120 }, { records }])),
    { records: [{ type: "message_stop" }] },
  ],
});
const requests = async () => (await control("/__control/requests")).map((r) => ({ ...r, json: JSON.parse(r.body) }));
const history = () => app.execute(`return window.__ZORVI_TEST__.chat.history();`);
const sheetText = () =>
  app.execute(`const s = document.querySelector('[data-testid="chat-sheet"]'); return s && s.textContent;`);
const clickLastCard = () =>
  app.execute(`[...document.querySelectorAll('[data-testid="function-calling-card"]')].at(-1).click();`);

async function waitForRequests(count) {
  const until = Date.now() + 10000;
  for (;;) {
    const seen = await requests();
    if (seen.length >= count) return seen;
    if (Date.now() > until) throw new Error(`expected ${count} requests, saw ${seen.length}`);
    await sleep(100);
  }
}

async function openSheet() {
  if (await app.execute(`return !!document.querySelector('[data-testid="chat-sheet"]');`)) return;
  await app.keys([CTRL, "l"]);
  await app.waitFor(`return !!document.querySelector('[data-testid="chat-input"]');`, 5000);
  await sleep(800); // the sheet slides in
}

async function type(message) {
  await app.click('[data-testid="chat-input"]');
  await app.keys([message]);
  await app.keys([ENTER]);
}

beforeEach(async () => {
  await app.execute(`window.__ZORVI_TEST__.chat.clear();`);
  await setLanguage(app, "en", "workspace");
});

test("Ctrl+L opens the chat sheet; Ctrl+Shift+L does not; Escape closes it", LIMIT, async () => {
  await app.keys([CTRL, SHIFT, "l"]);
  await sleep(300);
  assert.equal(await app.execute(`return !!document.querySelector('[data-testid="chat-sheet"]');`), false);
  await app.keys([CTRL, "l"]);
  await app.waitFor(`return !!document.querySelector('[data-testid="chat-sheet"]');`, 5000);
  assert.equal(
    await app.execute(`return document.querySelector('[data-testid="chat-input"]').placeholder;`),
    "Type a message...",
  );
  await app.keys(["\uE00C"]); // Escape
  await app.waitFor(`return !document.querySelector('[data-testid="chat-sheet"]');`, 5000);
});

test(
  "Ctrl+L opens the chat ready to type: letters and Space go into the message field, the history stays",
  LIMIT,
  async () => {
    const history = [
      { role: "user", content: "earlier question" },
      { role: "assistant", content: "earlier answer" },
    ];
    await app.execute(`window.__ZORVI_TEST__.chat.seed(arguments[0]);`, history);
    await app.keys([CTRL, "l"]);
    await app.waitFor(`return !!document.querySelector('[data-testid="chat-input"]');`, 5000);
    await app.keys(["plan my day"]);
    await app.keys([" "]);
    await app.waitFor(`return document.querySelector('[data-testid="chat-input"]').value === "plan my day ";`, 5000);
    assert.equal(await app.execute(`return document.activeElement.dataset.testid;`), "chat-input");
    assert.deepEqual(await app.execute(`return window.__ZORVI_TEST__.chat.history();`), history);
    await app.screenshot("chat-ready-to-type-en");
    await app.keys(["\uE00C"]); // Escape
    await app.waitFor(`return !document.querySelector('[data-testid="chat-sheet"]');`, 5000);
  },
);

test(
  "an answer streams with a create_file call; its card makes and rewrites the document; list_file_tree answers back",
  LIMIT,
  async () => {
    const instruction = "# Week\n\nA plan for the week";
    await control("/__control/scripts", {
      queue: [
        script(
          [text("msg-1", "I will create ")],
          [text("msg-1", "the plan."), callStart("call-1", "create_file")],
          [call("call-1", "create_file", { relative_folder_path: "plans", file_name: "week", instruction })],
        ),
        // The rewrite of the new document by its instruction.
        script([md("# Week plan\n")], [md("Monday: write the report.\n")]),
        // Held between the call's start and its arguments: its card shows, still loading.
        script([callStart("call-2", "list_file_tree")], HOLD, [call("call-2", "list_file_tree", {})]),
        script([text("msg-2", "You have one plan.")]),
      ],
    });
    await openSheet();
    await type("Plan my week");
    await app.waitFor(
      `return [...document.querySelectorAll('[data-testid="function-calling-card"]')].some((c) => c.textContent === "Create file: week")
       && !document.querySelector('[data-testid="function-calling-spinner"]');`,
      10000,
    );
    assert.match(await sheetText(), /I will create the plan\./);
    const [first] = await waitForRequests(1);
    assert.equal(first.json.messages[0].role, "system");
    assert.deepEqual(first.json.messages.slice(1), [{ role: "user", content: "Plan my week" }]);
    assert.deepEqual(
      first.json.tools.map((tool) => tool.name),
      ["create_file", "list_file_tree", "read_file"],
    );
    assert.equal(first.rawHeaders.find(([name]) => name.toLowerCase() === "authorization")?.[1], `Bearer ${TOKEN}`);

    await app.click('[data-testid="function-calling-card"]');
    const file = join(ws, "plans", "week.json");
    const until = Date.now() + 15000;
    let saved = "";
    while (Date.now() < until) {
      saved = existsSync(file) ? readFileSync(file, "utf8") : "";
      if (saved.includes("Monday: write the report.")) break;
      await sleep(200);
    }
    assert.match(saved, /Week plan/, `the rewritten document: ${saved}`);
    assert.match(saved, /Monday: write the report\./);
    const rewrite = (await waitForRequests(2))[1];
    assert.match(
      JSON.stringify(rewrite.json.messages),
      /A plan for the week/,
      "the rewrite starts from the instruction",
    );

    await type("What files do I have?");
    await app.waitFor(
      `return [...document.querySelectorAll('[data-testid="function-calling-card"]')].some((c) => c.textContent === "List file tree")
       && !!document.querySelector('[data-testid="function-calling-spinner"]');`,
      10000,
    );
    // A click while the call is loading runs nothing: its output would go without its call.
    await clickLastCard();
    await control("/__control/release", {});
    await app.waitFor(`return !document.querySelector('[data-testid="function-calling-spinner"]');`, 10000);
    await clickLastCard();
    const withOutput = (await waitForRequests(4))[3];
    const sent = withOutput.json.messages;
    const callIndex = sent.findIndex((m) => m.type === "function_call" && m.call_id === "call-2");
    assert.ok(callIndex > 0, JSON.stringify(sent));
    assert.deepEqual(sent[callIndex], {
      type: "function_call",
      call_id: "call-2",
      name: "list_file_tree",
      arguments: "{}",
    });
    const output = sent[callIndex + 1];
    assert.equal(output.type, "function_call_output");
    assert.equal(output.call_id, "call-2");
    assert.equal(JSON.parse(output.output)[0].children[0].path, file);
    // Never sent: the create_file call (it has no output), item ids, loading marks.
    assert.ok(!sent.some((m) => m.call_id === "call-1"));
    assert.ok(!JSON.stringify(sent).includes("item_id") && !JSON.stringify(sent).includes("loading"));
    await app.waitFor(
      `return document.querySelector('[data-testid="chat-sheet"]').textContent.includes("You have one plan.");`,
      10000,
    );
    assert.equal((await requests()).length, 4, "one request per run of the done call");
    await app.screenshot("chat-sheet-en");
    // Every request has answered: the one subscription to the agent channel is gone.
    await app.waitFor(
      `return window.__ZORVI_TEST__.chat.subscriptionHolders() === 0 && window.__ZORVI_TEST__.ai.listenerCount("ask-agent-events") === 0;`,
      5000,
    );
  },
);

test("read_file of ../canary.json answers the refusal and sends no byte of the file", LIMIT, async () => {
  await control("/__control/scripts", {
    queue: [
      script([callStart("call-3", "read_file")], [call("call-3", "read_file", { file_path: "../canary.json" })]),
      script([text("msg-3", "I cannot read that file.")]),
    ],
  });
  await openSheet();
  await type("Read the canary");
  await app.waitFor(
    `return [...document.querySelectorAll('[data-testid="function-calling-card"]')].some((c) => c.textContent === "Read file: ../canary.json")
       && !document.querySelector('[data-testid="function-calling-spinner"]');`,
    10000,
  );
  await clickLastCard();
  const [, answer] = await waitForRequests(2);
  const output = answer.json.messages.find((m) => m.type === "function_call_output");
  assert.deepEqual(output, { type: "function_call_output", call_id: "call-3", output: REFUSAL });
  for (const request of await requests()) {
    assert.ok(!Buffer.from(request.raw, "base64").toString("utf8").includes(CANARY), "the canary left the machine");
  }
  await app.waitFor(
    `return document.querySelector('[data-testid="chat-sheet"]').textContent.includes("I cannot read that file.");`,
    10000,
  );
  const items = await history();
  assert.ok(!JSON.stringify(items).includes(CANARY));
});

test("two messages sent while the first still streams: each piece lands once", LIMIT, async () => {
  const pieces = (item, word) => [1, 2, 3, 4, 5, 6, 7, 8].map((n) => [text(item, `${word}${n} `)]);
  await control("/__control/scripts", { queue: [script(...pieces("a1", "alpha")), script(...pieces("b1", "beta"))] });
  await openSheet();
  await type("first");
  await type("second");
  // Both requests in flight at once, on one listener.
  await app.waitFor(`return window.__ZORVI_TEST__.chat.subscriptionHolders() === 2;`, 5000);
  assert.equal(await app.execute(`return window.__ZORVI_TEST__.ai.listenerCount("ask-agent-events");`), 1);
  await app.waitFor(`return window.__ZORVI_TEST__.chat.subscriptionHolders() === 0;`, 15000);
  const assistant = (await history()).filter((item) => item.role === "assistant");
  assert.deepEqual(assistant.map((item) => [item.item_id, item.content]).sort(), [
    ["a1", "alpha1 alpha2 alpha3 alpha4 alpha5 alpha6 alpha7 alpha8 "],
    ["b1", "beta1 beta2 beta3 beta4 beta5 beta6 beta7 beta8 "],
  ]);
  assert.equal(await app.execute(`return window.__ZORVI_TEST__.ai.listenerCount("ask-agent-events");`), 0);
});

test("the sheet in Korean", LIMIT, async () => {
  await setLanguage(app, "ko", "workspace");
  await control("/__control/scripts", {
    queue: [
      script(
        [text("msg-4", "주간 계획을 만들겠습니다.")],
        [callStart("call-4", "create_file")],
        [call("call-4", "create_file", { relative_folder_path: "", file_name: "주간 계획", instruction: "# 주간" })],
        [callStart("call-5", "read_file")],
        [call("call-5", "read_file", { file_path: "plans/week.json" })],
      ),
    ],
  });
  await openSheet();
  assert.equal(
    await app.execute(`return document.querySelector('[data-testid="chat-input"]').placeholder;`),
    "메시지를 입력하세요...",
  );
  await type("주간 계획을 세워줘");
  await app.waitFor(
    `return document.querySelector('[data-testid="chat-message-user"]')?.textContent === "주간 계획을 세워줘";`,
    5000,
  );
  await app.waitFor(
    `const cards = [...document.querySelectorAll('[data-testid="function-calling-card"]')].map((c) => c.textContent);
     return cards.includes("파일 생성 주간 계획") && cards.includes("파일 읽기 plans/week.json");`,
    10000,
  );
  await app.waitFor(`return !document.querySelector('[data-testid="function-calling-spinner"]');`, 5000);
  await app.screenshot("chat-sheet-ko");
});
