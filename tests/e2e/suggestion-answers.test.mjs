// The suggestion stand-in's own answers (no script set): each command gets a
// plausible answer in the language of its request, the review's tool calls
// name nodes of the document sent, and a set script still wins.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer } from "./harness.mjs";

const PATH = "/api/v1/suggestions/server_sent_events/messages/gpt-4.1-mini";
let standin;

before(async () => {
  standin = await startServer("suggestion-server.mjs");
});
after(async () => {
  await standin?.stop();
});
beforeEach(async () => {
  await fetch(standin.url + "/__control/reset", { method: "POST" });
});

async function records(body) {
  const res = await fetch(standin.url + PATH, {
    method: "POST",
    headers: { "content-type": "application/json", authorization: "Bearer t" },
    body: JSON.stringify(body),
  });
  assert.equal(res.status, 200);
  const text = await res.text();
  return text
    .split("\n\n")
    .filter((block) => block.startsWith("data: "))
    .map((block) => JSON.parse(block.slice("data: ".length)));
}

const markdown = (rs) =>
  rs
    .filter((r) => r.type === "markdown_delta")
    .map((r) => r.delta.text)
    .join("");
const calls = (rs) => rs.filter((r) => r.type === "function_call");
const framed = (rs) => {
  assert.equal(rs[0].type, "message_start");
  assert.equal(rs.at(-1).type, "message_stop");
};
const tool = (name) => ({ type: "function", name, description: "", strict: true, parameters: {} });

// Opening lines of the catalogue's system prompts, enough for the stand-in to tell them apart.
const PROMPTS = {
  writing: {
    en: "You are an AI that understands user intent and generates text.\n- Wrap the final output in ```md...``` tags.",
    ko: "사용자의 의도를 파악하여 글을 생성하는 AI입니다.\n- 최종 결과는 ```md...``` 태그로 감싸세요.",
  },
  mask: {
    en: "You are an AI that completes text hidden by * marks.\nText to erase and rewrite: Hello ***** world",
    ko: "당신은 * 표시로 가려진 텍스트를 완성하는 AI입니다.\n지우고 다시 쓸 텍스트: 안녕 ***** 세상",
  },
  rewrite: {
    en: "Fix the grammar of the following sentence and polish it naturally.",
    ko: "다음 문장의 문법을 고치고 자연스럽게 다듬어 줘.",
  },
  revision: { en: "Review the provided node.", ko: "제공된 노드를 검토하세요." },
  agent: { en: "You are a highly specialized agent.", ko: "당신은 텍스트 작업을 위한 에이전트입니다." },
};
const HANGUL = /[가-힣]/;

for (const language of ["en", "ko"]) {
  test(`writing requests get a heading, paragraphs and a list (${language})`, async () => {
    const rs = await records({
      model: "m",
      tools: null,
      messages: [
        { role: "system", content: PROMPTS.writing[language] },
        { role: "user", content: "go" },
      ],
    });
    framed(rs);
    const lines = markdown(rs).split("\n");
    assert.match(lines[0], /^# \S/);
    assert.ok(lines.filter((l) => l.startsWith("- ")).length >= 2, lines.join("|"));
    assert.ok(lines.filter((l) => l !== "" && !/^[#-]/.test(l)).length >= 2, "fewer than two paragraphs");
    assert.equal(HANGUL.test(markdown(rs)), language === "ko");
    // The loading panel has something to show.
    assert.ok(rs.some((r) => r.type === "content_block_delta" && r.delta.text));
  });

  test(`the mask prompt gets one line to put in place of the selection (${language})`, async () => {
    const rs = await records({
      model: "m",
      tools: null,
      messages: [
        { role: "system", content: PROMPTS.mask[language] },
        { role: "user", content: "kinder" },
      ],
    });
    framed(rs);
    const text = markdown(rs);
    assert.ok(text.length > 0 && !text.includes("\n") && !text.includes("*"), JSON.stringify(text));
    assert.equal(HANGUL.test(text), language === "ko");
  });

  test(`the review calls replace_text and add_question on nodes of the document (${language})`, async () => {
    const doc = [
      { type: "h1", uuid: "h-1", children: [{ text: "Title", uuid: "t-1" }] },
      { type: "p", uuid: "p-empty", children: [{ text: "", uuid: "t-2" }] },
      {
        type: "ul",
        uuid: "ul-1",
        children: [
          {
            type: "li",
            uuid: "li-1",
            children: [{ type: "p", uuid: "p-li", children: [{ text: "an item  here", uuid: "t-3" }] }],
          },
        ],
      },
    ];
    const rs = await records({
      model: "m",
      tools: ["replace_text", "add_question", "remove_text", "add_content"].map(tool),
      messages: [
        { role: "system", content: PROMPTS.revision[language] },
        { role: "user", content: JSON.stringify(doc) },
      ],
    });
    framed(rs);
    const made = calls(rs).map((c) => [c.function_name, JSON.parse(c.function_arguments)]);
    // The correction goes where the tidy-up changes the text (not a heading); the question to another block.
    assert.deepEqual(
      made.map(([name, args]) => [name, args.node_id]),
      [
        ["replace_text", "p-li"],
        ["add_question", "h-1"],
      ],
    );
    assert.deepEqual(Object.keys(made[0][1]), ["node_id", "text", "comment"]);
    assert.equal(made[0][1].text, "An item here.");
    assert.equal(HANGUL.test(made[1][1].question), language === "ko");
    assert.equal(new Set(calls(rs).map((c) => c.function_id)).size, 2);
    // A second review gets calls of its own (the interface keeps revisions by call id).
    const again = await records({
      model: "m",
      tools: ["replace_text", "add_question"].map(tool),
      messages: [
        { role: "system", content: PROMPTS.revision[language] },
        { role: "user", content: JSON.stringify(doc) },
      ],
    });
    const ids = new Set([...calls(rs), ...calls(again)].map((c) => c.function_id));
    assert.equal(ids.size, 4);
  });

  test(`the agent creates a file, then answers once the tool has run (${language})`, async () => {
    const messages = [
      { role: "system", content: PROMPTS.agent[language] },
      { role: "user", content: "make an outline" },
    ];
    const agentTools = ["create_file", "list_file_tree", "read_file"].map(tool);
    const first = await records({ model: "m", tools: agentTools, messages });
    framed(first);
    const [call] = calls(first);
    assert.equal(call.function_name, "create_file");
    assert.ok(first.some((r) => r.type === "function_call_start" && r.function_id === call.function_id));
    const args = JSON.parse(call.function_arguments);
    assert.deepEqual(Object.keys(args), ["relative_folder_path", "file_name", "instruction"]);
    assert.equal(HANGUL.test(args.file_name), language === "ko");
    assert.ok(first.some((r) => r.type === "content_block_delta" && r.item_id));

    const second = await records({
      model: "m",
      tools: agentTools,
      messages: [
        ...messages,
        { type: "function_call", call_id: call.function_id, name: "create_file", arguments: call.function_arguments },
        { type: "function_call_output", call_id: call.function_id, output: "created" },
      ],
    });
    framed(second);
    assert.deepEqual(calls(second), []);
    const said = second
      .filter((r) => r.type === "content_block_delta")
      .map((r) => r.delta.text)
      .join("");
    assert.equal(HANGUL.test(said), language === "ko");
  });
}

test("a node rewrite gets the user's sentence tidied", async () => {
  for (const [given, expected] of [
    ["teh  cat sat", "Teh cat sat."],
    ["  Already fine.  ", "Already fine."],
    ["Three habits help:", "Three habits help:"],
    ["고양이가 앉았다", "고양이가 앉았다."],
    ["", ""],
  ]) {
    const rs = await records({
      model: "m",
      tools: null,
      messages: [
        { role: "system", content: PROMPTS.rewrite.en },
        { role: "user", content: given },
      ],
    });
    framed(rs);
    assert.equal(markdown(rs), expected, given);
  }
});

test("a set default script still answers every request", async () => {
  await fetch(standin.url + "/__control/scripts", {
    method: "POST",
    body: JSON.stringify({
      default: {
        status: 200,
        steps: [{ records: [{ type: "markdown_delta", delta: { type: "text", text: "scripted" } }] }],
      },
    }),
  });
  const rs = await records({ model: "m", tools: null, messages: [{ role: "system", content: PROMPTS.writing.en }] });
  assert.deepEqual(markdown(rs), "scripted");
  // A body that is not JSON still gets an answer once the scripts are reset.
  await fetch(standin.url + "/__control/reset", { method: "POST" });
  const res = await fetch(standin.url + PATH, { method: "POST", body: "not json" });
  assert.equal(res.status, 200);
  assert.match(await res.text(), /message_stop/);
});

test("every agent answer is an output item of its own", async () => {
  const messages = [
    { role: "system", content: PROMPTS.agent.en },
    { role: "user", content: "make an outline" },
  ];
  const agentTools = ["create_file", "list_file_tree", "read_file"].map(tool);
  const itemIds = (rs) => new Set(rs.filter((r) => r.type === "content_block_delta").map((r) => r.item_id));
  const first = itemIds(await records({ model: "m", tools: agentTools, messages }));
  const second = itemIds(await records({ model: "m", tools: agentTools, messages }));
  assert.equal(first.size, 1);
  assert.equal(second.size, 1);
  assert.notDeepEqual([...first], [...second]);
});

// The auth stand-in passes unknown paths on to the suggestion stand-in, as the
// product API's origin does in a local run; what the upstream cuts must reach
// the client cut, not as a body that ended well.
test("the auth stand-in's proxy cuts its answer where the upstream cut it", async () => {
  const proxy = await startServer("auth-server.mjs", { env: { UPSTREAM: standin.url } });
  try {
    for (const [cut, expectCut] of [
      [{ close: true }, true],
      [{ reset: true }, true],
      [null, false],
    ]) {
      const steps = [{ records: [{ type: "message_start" }] }, { delay: 50 }];
      if (cut) steps.push(cut);
      else steps.push({ records: [{ type: "message_stop" }] });
      await fetch(standin.url + "/__control/scripts", {
        method: "POST",
        body: JSON.stringify({ default: { steps } }),
      });
      const res = await fetch(proxy.url + PATH, { method: "POST", body: "{}" });
      assert.equal(res.status, 200);
      const outcome = await res.text().then(
        (text) => ({ cut: false, text }),
        () => ({ cut: true }),
      );
      assert.equal(outcome.cut, expectCut, JSON.stringify({ cut, outcome }));
    }
  } finally {
    await proxy.stop();
  }
});
