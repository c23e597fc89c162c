// The writer's day in one program run, through the real window as a writer
// clicks and types: first start, the workspace, the tutorial document, typing
// and formatting, every AI action (the review and the agent chat included)
// against the stand-ins' own answers, the file tree, Korean, the sign-in
// link, and an update that restarts the program into the new version with the
// workspace and documents intact.
// After every step the files on disk are checked; a screenshot per step goes
// to test-artifacts/ (writers-day-NN-*.png).
//
// Needs the 0.8.0 build ($ZORVI_NEXT_BIN) and the test key ($ZORVI_UPDATE_TEST_KEY),
// which scripts/test.sh makes. The stand-ins use the build's fixed ports: run
// inside the e2e network namespace.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import {
  ARTIFACTS,
  BIN,
  NEXT_BIN,
  UPDATE_TEST_KEY,
  endProcesses,
  installCopy,
  makeHome,
  startApp,
  processesRunning,
  restartedFrom,
} from "./harness.mjs";
import {
  assertLogHoldsNoSecrets,
  clickText,
  publishRelease,
  signRelease,
  startServices,
  textOf,
  waitForElement,
  waitForPath,
} from "./frame-helpers.mjs";
import {
  CTRL,
  ENTER,
  ESCAPE,
  LEFT,
  SHIFT,
  centre,
  chord,
  clickAt,
  clickEndOf,
  control,
  drag,
  dragBadge,
  fileRow,
  hasContainer,
  rightClick,
  rowCentre,
  scan,
  sleep,
  strip,
  texts,
  toastTexts,
  typeKeys,
  waitForDisk,
  waitForFile,
  openedAddresses,
  waitForOpened,
} from "./ui-helpers.mjs";

const HANGUL = /[가-힣]/;
// A shortcut runs 600 ms after its key; the autosave 1000 ms after the last change.
const AFTER_SHORTCUT_MS = 900;
const LIMIT = { timeout: 600000 };

// The stand-in's own answer to a writing request, line by line.
const WRITING_EN = [
  { type: "h1", children: [{ text: "Morning pages" }] },
  { type: "p", children: [{ text: "Writing a little every morning clears the head and warms up the hands." }] },
  { type: "p", children: [{ text: "Three habits help:" }] },
  {
    type: "ul",
    children: ["Keep a notebook close", "Write before reading the news", "Stop in the middle of a sentence"].map(
      (text) => ({
        type: "li",
        children: [{ type: "p", children: [{ text }] }],
      }),
    ),
  },
  { type: "p", children: [{ text: "Tomorrow the words come easier." }] },
];
const MASK_EN = "clear and simple words";

let services;
let app;
let home;
let copy;
let work; // the installed program (replaced by the update) and the update's files
let installed;
let ws; // the writer's workspace folder
let doc; // the tutorial document, where it is now
let opened; // the addresses the program asked the system browser to open
let shots = 0;
let failed = null;
const restarted = [];

/** One step of the road; once a step fails, the later ones are skipped (they build on it). */
function step(name, fn) {
  test(name, LIMIT, async (t) => {
    if (failed) return t.skip(`after the failed step "${failed}"`);
    try {
      await fn();
    } catch (error) {
      failed = name;
      await shot(`failed-${name.replace(/[^a-z0-9]+/gi, "-").slice(0, 40)}`).catch(() => undefined);
      throw error;
    }
  });
}

async function shot(name) {
  shots += 1;
  return app.screenshot(`writers-day-${String(shots).padStart(2, "0")}-${name}`);
}

const readDoc = (file = doc) => JSON.parse(readFileSync(file, "utf8"));
const blockTexts = (nodes) => nodes.map((n) => texts([n]).join(""));
const requests = () => control(services.suggestions, "/__control/requests");
const lastRequest = async () => JSON.parse((await requests()).at(-1).body);

/** Waits until the document on disk passes `check` and the editor has no stream running in it. */
const waitForDoc = (check, what, timeoutMs = 15000) =>
  waitForFile(doc, (nodes) => !hasContainer(nodes) && check(nodes), what, timeoutMs);

/** Closes the loading panel of the last answer when it is still shown (it lies over the bottom of the page). */
async function closeLoadingPanel() {
  const open = await app.execute(
    `const el = document.querySelector('[data-testid="response-loading-panel"]'); return !!el && el.className.includes("visible");`,
  );
  if (open) {
    await app.click('[data-testid="response-loading-close"]');
    await app.waitFor(
      `return !document.querySelector('[data-testid="response-loading-panel"]').className.includes("visible");`,
      5000,
    );
  }
}

/** Opens a page from the sidebar, as the writer does. */
async function sidebarLink(testid, css) {
  await app.click('[data-testid="sidebar-footer-menu-button"]');
  await waitForElement(app, `[data-testid="${testid}"]`);
  await app.click(`[data-testid="${testid}"]`);
  await waitForElement(app, css);
}

/** Opens the document at `path` from the tree. */
async function openFromTree(path, firstText) {
  await clickAt(app, await rowCentre(app, path));
  await app.waitFor(
    `return location.pathname === "/editor" && [...document.querySelectorAll('[data-testid="editable"] [data-slate-node="element"]')]
       .some((e) => e.textContent === arguments[0]);`,
    10000,
    firstText,
  );
}

before(async () => {
  copy = installCopy("zorvi-writers-day-");
  ({ work, installed } = copy);
  const made = makeHome("zorvi-day-");
  home = made.home;
  // The writer's folder, with a folder for chapters made beforehand.
  ws = join(home, "Documents", "Writing");
  mkdirSync(join(ws, "chapters"), { recursive: true });
  const chooser = join(work, "chooser-answer");
  writeFileSync(chooser, ws + "\n");
  opened = join(work, "opened.txt");
  services = await startServices({ suggestions: true });
  // Slow enough that the loading tips are seen.
  await services.control("/__control/behaviour", { signup_anonymous: { delayMs: 4000 } });
  app = await startApp({
    home: made,
    bin: installed,
    env: { ZORVI_TEST_CHOOSER_FILE: chooser, ZORVI_TEST_OPENER_FILE: opened },
  });
});

after(async () => {
  await app?.close();
  endProcesses(restarted, "SIGKILL");
  await services?.stop();
  copy?.remove();
});

step("first start: the loading tips, an anonymous session, the home page", async () => {
  await app.waitFor(
    `const sr = document.querySelector("main h2 > span > span:first-child");
     return sr && sr.textContent === "Editor features are being updated and will be available soon.";`,
    8000,
  );
  await shot("loading-tips");
  await waitForElement(app, ".onboarding-container", 20000);
  assert.equal(await textOf(app, "main h1"), "Zorvi makes writing a breeze.");
  assert.equal((await services.counters()).signup_anonymous, 1);
  await services.control("/__control/behaviour", {});
  await shot("home");
  assert.deepEqual(scan(ws), ["chapters/"]);
});

step("Start, then the workspace folder is picked", async () => {
  await app.click('[data-testid="start-button"]');
  await waitForElement(app, '[data-testid="pick-workspace-button"]');
  await shot("workspace-page");
  await app.click('[data-testid="pick-workspace-button"]');
  await waitForElement(app, '[data-testid="sidebar-new-file-button"]');
  await app.waitFor(`return !!document.querySelector('[data-testid="file-tree-folder"]');`);
  await shot("workspace-picked");
  assert.deepEqual(scan(ws), ["chapters/"]);
});

step("a new document holds the tutorial and opens in the editor", async () => {
  await app.click('[data-testid="sidebar-new-file-button"]');
  doc = join(ws, "untitled.json");
  await waitForDisk(ws, ["chapters/", "untitled.json"], "the new document");
  await waitForPath(app, "/editor");
  await waitForElement(app, '[data-testid="editable"]');
  const nodes = readDoc();
  assert.equal(blockTexts(nodes)[0], "Click the command below and press Ctrl (or Cmd) + m to see the result.");
  assert.equal(
    blockTexts(nodes)[1],
    "Write ten catchy headlines about Northwind Bikes, a company that builds electric bicycles.",
  );
  assert.equal(
    await app.execute(
      `return document.querySelector('[data-testid="editable"]').textContent.includes("Northwind Bikes");`,
    ),
    true,
  );
  await shot("tutorial");
});

const DESCRIPTION_START = "Northwind Bikes designs and builds electric bicycles for city commuters.";
const description = (nodes) => blockTexts(nodes).find((t) => t.startsWith(DESCRIPTION_START.slice(0, 20)));

step("typing and formatting: a heading, a bold word, a plain paragraph; the autosave writes them", async () => {
  // After the company's description: a new line, a heading of its own.
  await clickEndOf(app, description(readDoc()));
  await typeKeys(app, [ENTER]);
  await app.keys(["My first day"]);
  await app.keys([CTRL, "1"]);
  await sleep(AFTER_SHORTCUT_MS);
  // A new line after a heading goes on as a paragraph.
  await typeKeys(app, [ENTER]);
  await app.keys(["the writer types without stopping"]);
  await typeKeys(app, [ENTER]);
  await app.keys(["Plain and bold"]);
  // Shift+Left until the last word is selected, as the writer watches it grow.
  for (let i = 0; i < 8 && (await app.execute(`return window.getSelection().toString();`)) !== "bold"; i++) {
    await chord(app, [SHIFT], [LEFT]);
    await sleep(150);
  }
  assert.equal(await app.execute(`return window.getSelection().toString();`), "bold");
  await sleep(300); // the editor takes up the page's selection a little later
  await app.keys([CTRL, "b"]);
  await sleep(AFTER_SHORTCUT_MS);
  const nodes = await waitForDoc(
    (n) => JSON.stringify(strip(n)).includes('{"text":"bold","bold":true}'),
    "the typed and formatted text on disk",
  );
  const at = blockTexts(nodes).indexOf("My first day");
  assert.ok(at > 0, JSON.stringify(blockTexts(nodes)));
  assert.equal(blockTexts(nodes)[at - 1], description(nodes));
  assert.deepEqual(strip(nodes.slice(at, at + 3)), [
    { type: "h1", children: [{ text: "My first day" }] },
    { type: "p", children: [{ text: "the writer types without stopping" }] },
    { type: "p", children: [{ text: "Plain and " }, { text: "bold", bold: true }] },
  ]);
  await shot("typed-and-formatted");
});

step("Ctrl+M on the tutorial's prompt streams the answer in before the prompt", async () => {
  const prompt = "Write ten catchy headlines about Northwind Bikes, a company that builds electric bicycles.";
  await clickEndOf(app, prompt);
  await app.keys([CTRL, "m"]);
  // While it streams, the first lines are there before the last one.
  await app.waitFor(
    `return document.querySelector('[data-testid="editable"]').textContent.includes("Morning pages");`,
    10000,
  );
  const nodes = await waitForDoc(
    (n) => blockTexts(n).includes("Tomorrow the words come easier."),
    "the inserted answer on disk",
  );
  const at = blockTexts(nodes).indexOf(prompt);
  assert.deepEqual(strip(nodes.slice(at - WRITING_EN.length, at), ["is_loading"]), WRITING_EN);
  const body = await lastRequest();
  assert.equal(body.messages.at(-1).content, prompt);
  assert.ok(!HANGUL.test(body.messages[0].content));
  await shot("ctrl-m");
});

step("Ctrl+K lines expire unless the writer keeps one by clicking into it", async () => {
  // Fast bombs: chosen on the settings page.
  await sidebarLink("sidebar-settings-link", "[data-testid=no-update-message]");
  await app.click(".settings-section:nth-of-type(4) [data-slot=select-trigger]");
  await clickText(app, "[role=option]", "Fast");
  await app.waitFor(`return !document.querySelector("[role=listbox]");`);
  await openFromTree(doc, "Click the command below and press Ctrl (or Cmd) + m to see the result.");

  const prompt = "Give me several ideas for growing the business of Northwind Bikes.";
  await clickEndOf(app, prompt);
  await app.keys([CTRL, "k"]);
  // Every finished line expires; the last one, which no line feed ends, stays.
  const streamed = await waitForDoc(
    (n) => blockTexts(n).filter((t) => t === "Three habits help:").length === 2,
    "the bombs on disk",
  );
  const bombs = streamed.filter((e) => typeof e.expires_in === "number");
  assert.deepEqual(strip(bombs, ["expires_in", "is_loading"]), WRITING_EN.slice(0, -1));
  for (const bomb of bombs) assert.ok(bomb.expires_in <= Date.now() + 10000, "not the fast expiry");
  await shot("ctrl-k");
  // The writer clicks into the second line before it fades.
  const keep = "Writing a little every morning clears the head and warms up the hands.";
  await clickEndOf(app, keep);
  const after = await waitForDoc(
    (n) => !n.some((e) => typeof e.expires_in === "number"),
    "the other lines expired",
    25000,
  );
  const all = blockTexts(after);
  const between = all.slice(
    all.indexOf(
      "Press Ctrl + k on the sentence below to generate ideas. They will disappear after a while, so click before they fade. You can adjust the disappearing time in settings.",
    ) + 1,
    all.indexOf(prompt),
  );
  assert.deepEqual(
    between.filter((t) => t !== ""),
    [keep, "Tomorrow the words come easier."],
  );
  await shot("ctrl-k-kept");
});

step("a selected word is rewritten from the selection prompt", async () => {
  await closeLoadingPanel();
  const before = description(readDoc());
  // The caret after "electric", then Ctrl+Shift+Left selects the word.
  await clickEndOf(app, before, "electric");
  await app.keys([CTRL, SHIFT, LEFT]);
  await sleep(300);
  await app.waitFor(
    `return document.querySelector('[data-testid="selection-input"]').className.includes("active");`,
    5000,
  );
  await app.click('[data-testid="selection-input"] input');
  await app.keys(["say it more simply", ENTER]);
  const nodes = await waitForDoc((n) => description(n) !== before, "the rewritten selection on disk");
  assert.equal(description(nodes), before.replace("electric", MASK_EN));
  const body = await lastRequest();
  assert.ok(body.messages[0].content.includes("Text to erase and rewrite: electric"));
  assert.ok(
    body.messages.at(-2).content.includes("designs and builds ******** bicycles"),
    body.messages.at(-2).content,
  );
  assert.equal(body.messages.at(-1).content, "say it more simply");
  await shot("selection-rewrite");
});

step("Ctrl+R rewrites the paragraph at the caret", async () => {
  await clickEndOf(app, "the writer types without stopping");
  await app.keys([CTRL, "r"]);
  const nodes = await waitForDoc(
    (n) => blockTexts(n).includes("The writer types without stopping."),
    "the rewritten paragraph on disk",
  );
  assert.ok(!blockTexts(nodes).includes("the writer types without stopping"));
  const body = await lastRequest();
  assert.deepEqual(body.messages.at(-1), { role: "user", content: "the writer types without stopping" });
  await shot("ctrl-r");
});

step("a badge dragged onto a paragraph fills a new element after it", async () => {
  const target = "The writer types without stopping.";
  const spot = await app.execute(
    `const own = (b) => [...b.querySelectorAll("[data-slate-string]")].map((s) => s.textContent).join("");
     const el = [...document.querySelectorAll('[data-testid="editable"] [data-slate-node="element"]')].find((e) => own(e) === arguments[0]);
     el.scrollIntoView({ block: "center" });
     const r = el.getBoundingClientRect();
     const ed = document.querySelector('[data-testid="editable"]').getBoundingClientRect();
     return { x: Math.round(ed.left + 40), y: Math.round(r.top + r.height / 2) };`,
    target,
  );
  // A drop that lands on no element does nothing; the writer tries again.
  const asked = (await requests()).length;
  for (let attempt = 0; attempt < 3 && (await requests()).length === asked; attempt++) {
    await dragBadge(app, "Short Paragraph", spot);
    for (let i = 0; i < 30 && (await requests()).length === asked; i++) await sleep(100);
  }
  const nodes = await waitForDoc((n) => blockTexts(n).includes(MASK_EN), "the badge's element on disk");
  const at = blockTexts(nodes).indexOf(target);
  assert.deepEqual(strip(nodes[at + 1], ["is_loading"]), { type: "p", children: [{ text: MASK_EN }] });
  assert.equal((await lastRequest()).messages.at(-1).content, "Create a short paragraph");
  await shot("badge");
});

step("a Ctrl+P preset rewrites the whole document", async () => {
  await closeLoadingPanel();
  await app.execute(`document.activeElement?.blur();`);
  await app.keys([CTRL, "p"]);
  await waitForElement(app, '[data-testid="command-menu-list"]');
  await shot("command-menu");
  await app.click('[data-testid="prompts.rewrite_naturally.label"]');
  const nodes = await waitForDoc(
    (n) => !blockTexts(n).includes("My first day") && blockTexts(n).includes("Tomorrow the words come easier."),
    "the rewritten document on disk",
  );
  // Every line of the answer, the last one too, carries only the marks the answer gives.
  const rewritten = strip(nodes, ["is_loading"]).filter((n) => texts([n]).join("") !== "");
  assert.deepEqual(rewritten, WRITING_EN);
  const body = await lastRequest();
  assert.ok(
    body.messages.some((m) => m.content.includes("My first day")),
    "the document went with the preset",
  );
  await shot("preset");
});

const triggerOf = (uuid) => `[data-uuid="${uuid}"] [data-slot="popover-trigger"]`;
const uuidOf = (nodes, text) => {
  const walk = (list) => {
    for (const node of list) {
      if (!Array.isArray(node.children)) continue;
      if (node.children.every((c) => typeof c.text === "string") && texts([node]).join("") === text) return node.uuid;
      const inner = walk(node.children);
      if (inner) return inner;
    }
    return null;
  };
  return walk(nodes);
};

step(
  "Ctrl+Shift+R: a review's replacement accepted, its question read; the next review's replacement rejected",
  async () => {
    await closeLoadingPanel();
    const first = "Keep a notebook close";
    const asked = "Writing a little every morning clears the head and warms up the hands.";
    const second = "Write before reading the news";
    const before = readDoc();
    const [fixId, askId, nextId] = [first, asked, second].map((t) => uuidOf(before, t));
    assert.ok(fixId && askId && nextId, JSON.stringify(before));

    await clickEndOf(app, "Tomorrow the words come easier.");
    await app.keys([CTRL, SHIFT, "r"]);
    await app.waitFor(
      `return !!document.querySelector(arguments[0]) && !!document.querySelector(arguments[1]);`,
      15000,
      triggerOf(fixId),
      triggerOf(askId),
    );
    const body = await lastRequest();
    assert.deepEqual(
      body.tools.map((t) => t.name),
      ["replace_text", "add_question", "remove_text", "add_content"],
    );
    await shot("review");
    // The question: read, then closed.
    await app.click(triggerOf(askId));
    await app.waitFor(
      `const el = document.querySelector('[data-slot="popover-content"]'); return !!el && el.textContent.includes("Who is this paragraph for?");`,
      5000,
    );
    await app.keys([ESCAPE]);
    await app.waitFor(`return !document.querySelector('[data-slot="popover-content"]');`, 5000);
    // The replacement: its word diff, then the check mark applies it.
    await app.click(triggerOf(fixId));
    await app.waitFor(`return !!document.querySelector('[data-slot="popover-content"] [data-diff="added"]');`, 5000);
    await shot("review-diff");
    await app.click('[data-slot="popover-content"] .lucide-check');
    await waitForDoc((n) => uuidOf(n, "Keep a notebook close.") === fixId, "the accepted replacement on disk");
    await app.waitFor(`return !document.querySelector(arguments[0]);`, 5000, triggerOf(fixId));

    // The next review proposes the next list item; the cross drops it.
    await clickEndOf(app, "Tomorrow the words come easier.");
    await app.keys([CTRL, SHIFT, "r"]);
    await app.waitFor(`return !!document.querySelector(arguments[0]);`, 15000, triggerOf(nextId));
    await app.click(triggerOf(nextId));
    await app.waitFor(`return !!document.querySelector('[data-slot="popover-content"] .lucide-x');`, 5000);
    await app.click('[data-slot="popover-content"] .lucide-x');
    await app.waitFor(`return !document.querySelector(arguments[0]);`, 5000, triggerOf(nextId));
    await sleep(1600); // past the autosave
    const after = readDoc();
    assert.equal(uuidOf(after, second), nextId, "the rejected replacement changed the document");
    assert.equal(uuidOf(after, "Write before reading the news."), null);
    await shot("review-done");
  },
);

step("Ctrl+L: the agent proposes a file, and its card creates it", async () => {
  await closeLoadingPanel();
  await app.execute(`document.activeElement?.blur();`);
  await app.keys([CTRL, "l"]);
  await waitForElement(app, '[data-testid="chat-input"]');
  await sleep(800); // the sheet slides in
  await app.click('[data-testid="chat-input"]');
  await app.keys(["Make an outline for this piece"]);
  await typeKeys(app, [ENTER]);
  await app.waitFor(
    `return [...document.querySelectorAll('[data-testid="function-calling-card"]')].some((c) => c.textContent === "Create file: outline")
       && !document.querySelector('[data-testid="function-calling-spinner"]');`,
    15000,
  );
  assert.match(await textOf(app, '[data-testid="chat-sheet"]'), /I will create a new file with an outline for you\./);
  const [ask] = (await requests()).slice(-1).map((r) => JSON.parse(r.body));
  assert.deepEqual(
    ask.tools.map((t) => t.name),
    ["create_file", "list_file_tree", "read_file"],
  );
  assert.deepEqual(ask.messages.at(-1), { role: "user", content: "Make an outline for this piece" });
  await shot("agent-card");
  // Nothing is made before the writer clicks the card.
  assert.deepEqual(scan(ws), ["chapters/", "untitled.json"]);
  await app.click('[data-testid="function-calling-card"]');
  const outline = join(ws, "outline.json");
  // Made from the instruction, then rewritten by it.
  await waitForFile(
    outline,
    (n) => blockTexts(n).includes("Tomorrow the words come easier."),
    "the agent's file on disk",
    20000,
  );
  assert.deepEqual(scan(ws), ["chapters/", "outline.json", "untitled.json"]);
  await app.keys(["\uE00C"]); // Escape closes the sheet
  await app.waitFor(`return !document.querySelector('[data-testid="chat-sheet"]');`, 5000);
  await app.waitFor(`return !!document.querySelector(arguments[0]);`, 10000, fileRow(outline));
  await shot("agent-file");
});

step("the agent's file is renamed and moved into a folder in the tree", async () => {
  let file = join(ws, "outline.json");
  await rightClick(app, await rowCentre(app, file));
  await app.click('[data-testid="file-tree-file-rename"]');
  await app.waitFor(`const a = document.activeElement; return a && a.dataset.testid === "file-tree-name-input";`);
  await app.keys([CTRL, "a"]);
  await app.keys(["plan", ENTER]);
  await waitForDisk(ws, ["chapters/", "plan.json", "untitled.json"], "after the rename");
  file = join(ws, "plan.json");
  const bytes = readFileSync(file, "utf8");
  await drag(app, await rowCentre(app, file), await centre(app, '[data-testid="file-tree-folder"]'), { holdMs: 400 });
  await waitForDisk(ws, ["chapters/", "chapters/plan.json", "untitled.json"], "after the move");
  file = join(ws, "chapters", "plan.json");
  assert.equal(readFileSync(file, "utf8"), bytes);
  await app.waitFor(`return !!document.querySelector(arguments[0]);`, 10000, fileRow(file));
  await shot("renamed-and-moved");
  // Nothing writes the old paths again.
  await sleep(1500);
  assert.deepEqual(scan(ws), ["chapters/", "chapters/plan.json", "untitled.json"]);
});

step("switched to 한국어, Ctrl+M answers in Korean", async () => {
  await sidebarLink("sidebar-settings-link", "[data-testid=no-update-message]");
  await app.click(".settings-section:nth-of-type(2) [data-slot=select-trigger]");
  await app.click("[data-testid=language-switcher-item-ko]");
  await app.waitFor(
    `return localStorage.getItem("i18nextLng") === "ko" && document.querySelector(".settings-container h4").textContent !== "Language Settings";`,
  );
  await shot("settings-ko");
  await openFromTree(doc, "Morning pages");
  await clickEndOf(app, "Tomorrow the words come easier.");
  await typeKeys(app, [ENTER]);
  await app.keys(["아침에 대해 써 줘"]);
  await app.keys([CTRL, "m"]);
  const nodes = await waitForDoc(
    (n) => blockTexts(n).includes("내일은 글이 더 쉽게 나옵니다."),
    "the Korean answer on disk",
  );
  const at = blockTexts(nodes).indexOf("아침에 대해 써 줘");
  assert.ok(at > 0, JSON.stringify(blockTexts(nodes)));
  assert.equal(blockTexts(nodes)[at - 1], "내일은 글이 더 쉽게 나옵니다.");
  assert.ok(blockTexts(nodes).includes("아침 글쓰기"));
  const body = await lastRequest();
  assert.match(body.messages[0].content, HANGUL);
  await shot("ctrl-m-ko");
});

step("signing in with Google: the browser opens, the sign-in link lands signed in", async () => {
  await sidebarLink("sidebar-sign-in-link", ".google-button");
  const known = openedAddresses(opened).length;
  await app.click(".google-button");
  const authorize = new URL((await waitForOpened(opened, known)).at(-1));
  assert.equal(authorize.pathname, "/auth/v1/authorize");
  await shot("auth-ko");
  // The browser's part: the service hands the web site's callback page a code.
  const res = await fetch(authorize, { redirect: "manual" });
  const code = new URL(res.headers.get("location")).searchParams.get("code");
  assert.ok(code);
  // An update is published meanwhile; the settings page finds it.
  await publishUpdate();
  execFileSync(installed, [`zorvi://auth/callback?code=${encodeURIComponent(code)}&navigate_app_path=%2Fsettings`], {
    env: { ...process.env, ...app.env },
    timeout: 15000,
    stdio: "ignore",
  });
  await waitForPath(app, "/settings");
  await app.waitFor(`return document.querySelectorAll(".settings-section").length === 4;`, 15000);
  assert.equal((await services.counters()).token_pkce, 1);
  await shot("signed-in-ko");
  assert.deepEqual(scan(ws), ["chapters/", "chapters/plan.json", "untitled.json"]);
});

async function publishUpdate() {
  const next = join(work, "zorvi-0.8.0");
  copyFileSync(NEXT_BIN, next);
  await publishRelease(services, next, signRelease(next, UPDATE_TEST_KEY));
}

step("an update is offered, installed, and the program restarts into it with the workspace intact", async () => {
  await waitForElement(app, "[data-testid=update-button]", 20000);
  await shot("update-offered-ko");
  const files = Object.fromEntries(
    scan(ws)
      .filter((e) => !e.endsWith("/"))
      .map((e) => [e, readFileSync(join(ws, e), "utf8")]),
  );
  const before = app.pid();
  await app.click("[data-testid=update-button]");
  const pids = await restartedFrom(installed, before);
  restarted.push(...pids);
  assert.equal(pids.length, 1, "no process runs the installed program after the restart");
  assert.ok(readFileSync(installed).equals(readFileSync(NEXT_BIN)), "the installed program is not the 0.8.0 build");
  // The restarted window, on screen.
  let window = "";
  for (let i = 0; i < 200 && !window; i++) {
    try {
      window = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pids[0]), "--name", "^zorvi$"], {
        encoding: "utf8",
      })
        .trim()
        .split("\n")[0];
    } catch {
      await sleep(100);
    }
  }
  assert.ok(window, "the restarted program shows no window");
  await sleep(3000);
  mkdirSync(ARTIFACTS, { recursive: true });
  shots += 1;
  execFileSync("import", [
    "-window",
    window,
    join(ARTIFACTS, `writers-day-${String(shots).padStart(2, "0")}-restarted.png`),
  ]);
  // Its window closed as the writer closes it, the program is started again,
  // driven: 0.8.0, signed in, Korean, the same workspace and document.
  execFileSync(join(dirname(BIN), "tests", "e2e_close_window"), [window]);
  for (let i = 0; i < 100 && processesRunning(installed).length > 0; i++) await sleep(100);
  assert.deepEqual(processesRunning(installed), [], "the restarted program did not end when its window closed");
  await app.close();
  const now = Object.fromEntries(
    scan(ws)
      .filter((e) => !e.endsWith("/"))
      .map((e) => [e, readFileSync(join(ws, e), "utf8")]),
  );
  assert.deepEqual(now, files, "the documents changed across the update");

  app = await startApp({ home: { home, env: app.env }, bin: installed, env: { ZORVI_TEST_OPENER_FILE: opened } });
  await app.waitFor(`return !!document.querySelector(arguments[0]);`, 20000, fileRow(doc));
  await sidebarLink("sidebar-settings-link", "[data-testid=no-update-message]");
  const settings = await textOf(app, ".settings-container");
  assert.ok(settings.includes("0.8.0"), settings);
  assert.equal(
    await app.execute(`return document.querySelectorAll(".settings-section").length;`),
    4,
    "signed out by the update",
  );
  assert.equal(await app.execute(`return localStorage.getItem("i18nextLng");`), "ko");
  await openFromTree(doc, "Morning pages");
  await shot("after-update");
  assert.deepEqual(await toastTexts(app), []);
});

step("the log holds no token, code or verifier", async () => {
  const secrets = await assertLogHoldsNoSecrets(services, app);
  assert.ok(secrets > 0, "the stand-in issued nothing to look for");
  // Nor the suggestion requests' bearer tokens.
  for (const request of await requests()) {
    const bearer = request.rawHeaders.find(([name]) => name.toLowerCase() === "authorization")?.[1] ?? "";
    assert.ok(bearer.startsWith("Bearer ") && bearer.length > 20, bearer);
    assert.ok(!app.log().includes(bearer.slice("Bearer ".length)), "the log holds an access token");
  }
});
