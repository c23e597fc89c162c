// The suggestion stand-in's answers when no test script is set: one plausible
// answer for each of the seven commands, in the language of the request, so
// every AI action can be tried on a local build.
//
// All seven commands post to the same path; the request tells them apart:
//   tools naming create_file           the agent chat (ask_agent)
//   tools naming replace_text          the review (revise_content)
//   a system prompt asking for ```md...``` output
//                                      the writing prompt: Ctrl+M, Ctrl+K, the
//                                      whole-document rewrite and the presets
//   a system prompt about text hidden by "*"
//                                      the mask prompt: the selection's rewrite
//                                      and a content badge's element
//   anything else                      the rewrite of one text node (Ctrl+R)
// The language is Korean when the system prompt holds Hangul, else English.

const HANGUL = /[\u3131-\u318e\uac00-\ud7a3]/;

const TEXTS = {
  en: {
    writing: [
      "# Morning pages\n",
      "Writing a little every morning clears the head ",
      "and warms up the hands.\n",
      "Three habits help:\n",
      "- Keep a notebook close\n",
      "- Write before reading the news\n",
      "- Stop in the middle of a sentence\n",
      "Tomorrow the words come easier.",
    ],
    mask: ["clear and ", "simple words"],
    reviewProgress: "Reviewing the document...",
    comment: "Tidies the sentence: a capital first, a full stop last.",
    question: "Who is this paragraph for?",
    agentIntro: "I will create a new file with an outline for you.",
    agentFile: "outline",
    agentInstruction: "An outline of the document: a title and three short sections.",
    agentDone: "The file is created. Open it from the file tree.",
  },
  ko: {
    writing: [
      "# 아침 글쓰기\n",
      "매일 아침 조금씩 쓰면 머리가 맑아지고 ",
      "손이 풀립니다.\n",
      "도움이 되는 세 가지 습관:\n",
      "- 공책을 가까이 두기\n",
      "- 뉴스를 읽기 전에 쓰기\n",
      "- 문장 중간에서 멈추기\n",
      "내일은 글이 더 쉽게 나옵니다.",
    ],
    mask: ["분명하고 ", "쉬운 말"],
    reviewProgress: "문서를 검토하는 중...",
    comment: "문장을 마침표로 맺었습니다.",
    question: "이 문단은 누구를 위한 글인가요?",
    agentIntro: "개요를 담은 새 파일을 만들겠습니다.",
    agentFile: "개요",
    agentInstruction: "문서의 개요: 제목과 짧은 세 부분.",
    agentDone: "파일을 만들었습니다. 파일 트리에서 여십시오.",
  },
};

const md = (text) => ({ type: "markdown_delta", delta: { type: "text", text } });
const progress = (text) => ({ type: "content_block_delta", item_id: "progress", delta: { type: "text", text } });
const pause = { delay: 60 };
// Tool-call ids stay unique across the answers of one run of the stand-in.
let callCount = 0;
let answerCount = 0;

/** Which command a request body came from: "agent", "revision", "writing", "mask" or "rewrite". */
export function commandOf(body) {
  const tools = Array.isArray(body?.tools) ? body.tools.map((t) => t?.name) : [];
  if (tools.includes("create_file")) return "agent";
  if (tools.includes("replace_text")) return "revision";
  const system = systemPrompt(body);
  if (system.includes("```md...```")) return "writing";
  if (system.includes("*")) return "mask";
  return "rewrite";
}

function systemPrompt(body) {
  const first = Array.isArray(body?.messages) ? body.messages[0] : null;
  return first && first.role === "system" && typeof first.content === "string" ? first.content : "";
}

export function languageOf(body) {
  return HANGUL.test(systemPrompt(body)) ? "ko" : "en";
}

/** The text of a node and its children. */
function textOf(node) {
  if (typeof node?.text === "string") return node.text;
  return Array.isArray(node?.children) ? node.children.map(textOf).join("") : "";
}

/** The sentence tidied: blanks folded, a capital first, closing punctuation last. */
export function polish(text) {
  let out = String(text ?? "")
    .replace(/\s+/g, " ")
    .trim();
  if (out === "") return "";
  out = out[0].toUpperCase() + out.slice(1);
  if (!/[.!?:;。…"')\]]$/.test(out)) out += ".";
  return out;
}

/** The elements of a document (as the review sends it) that carry a uuid and some text, in reading order. */
function textBlocks(nodes, out = []) {
  for (const node of Array.isArray(nodes) ? nodes : []) {
    if (!node || typeof node !== "object" || !Array.isArray(node.children)) continue;
    const blockChildren = node.children.some((c) => c && Array.isArray(c.children));
    if (blockChildren) textBlocks(node.children, out);
    else if (typeof node.uuid === "string" && textOf(node).trim() !== "") out.push(node);
  }
  return out;
}

function lastMessage(body) {
  return Array.isArray(body?.messages) ? body.messages.at(-1) : null;
}

function stream(records) {
  return {
    status: 200,
    steps: [{ records: [{ type: "message_start" }] }, ...records, { records: [{ type: "message_stop" }] }],
  };
}

// The loading panel shows the text as it is written.
function writingAnswer(t) {
  return stream(t.writing.flatMap((piece) => [pause, { records: [md(piece), progress(piece)] }]));
}

function maskAnswer(t) {
  return stream(t.mask.flatMap((piece) => [pause, { records: [md(piece), progress(piece)] }]));
}

function rewriteAnswer(body) {
  const last = lastMessage(body);
  const text = last && last.role === "user" && typeof last.content === "string" ? last.content : "";
  return stream([pause, { records: [md(polish(text))] }]);
}

function revisionAnswer(body, t) {
  let nodes = [];
  try {
    nodes = JSON.parse(lastMessage(body)?.content ?? "[]");
  } catch {
    // not a document: no tool calls
  }
  const blocks = textBlocks(nodes);
  const calls = [];
  if (blocks.length > 0) {
    callCount += 1;
    // A correction where the tidy-up changes something (headings keep their
    // lack of a full stop), and a question on another block.
    const heading = (node) => /^h[1-5]$/.test(node.type);
    const body = blocks.filter((node) => !heading(node));
    const fixed = body.find((node) => polish(textOf(node)) !== textOf(node)) ?? body[0] ?? blocks[0];
    calls.push({
      type: "function_call",
      function_id: `call_replace_${callCount}`,
      function_name: "replace_text",
      function_arguments: JSON.stringify({ node_id: fixed.uuid, text: polish(textOf(fixed)), comment: t.comment }),
    });
    const others = blocks.filter((node) => node !== fixed);
    const asked = others.find((node) => !heading(node)) ?? others[0] ?? fixed;
    calls.push({
      type: "function_call",
      function_id: `call_question_${callCount}`,
      function_name: "add_question",
      function_arguments: JSON.stringify({ node_id: asked.uuid, question: t.question }),
    });
  }
  return stream([
    pause,
    { records: [progress(t.reviewProgress)] },
    ...calls.flatMap((call) => [pause, { records: [call] }]),
  ]);
}

function agentAnswer(body, t) {
  const last = lastMessage(body);
  // Every answer is an output item of its own, as the service's are.
  answerCount += 1;
  const itemId = `msg_${answerCount}`;
  const item = (text) => ({ type: "content_block_delta", item_id: itemId, delta: { type: "text", text } });
  // The tool's output came back: close the turn with a word to the writer.
  if (last && last.type === "function_call_output") return stream([pause, { records: [item(t.agentDone)] }]);
  callCount += 1;
  const id = `call_create_${callCount}`;
  const args = JSON.stringify({ relative_folder_path: "", file_name: t.agentFile, instruction: t.agentInstruction });
  return stream([
    pause,
    { records: [item(t.agentIntro)] },
    pause,
    { records: [{ type: "function_call_start", function_id: id, function_name: "create_file" }] },
    pause,
    { records: [{ type: "function_call", function_id: id, function_name: "create_file", function_arguments: args }] },
  ]);
}

/** The script that answers this request body (a parsed ZorviMessageRequest). */
export function defaultAnswer(body) {
  const t = TEXTS[languageOf(body)];
  switch (commandOf(body)) {
    case "agent":
      return agentAnswer(body, t);
    case "revision":
      return revisionAnswer(body, t);
    case "writing":
      return writingAnswer(t);
    case "mask":
      return maskAnswer(t);
    default:
      return rewriteAnswer(body);
  }
}
