// The host under hostile input from its own page, as an attacker who runs
// script in it would try: unkeyed and oversized messages, deep nesting, broken
// characters, key theft through replaced built-ins, frames, inline script,
// links that lead out of the file scope, huge files and huge log records.
// After each the host still answers, and nothing outside the scope changed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import {
  mkdirSync,
  mkdtempSync,
  writeFileSync,
  readFileSync,
  existsSync,
  symlinkSync,
  statSync,
  truncateSync,
  rmSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, sleep } from "./harness.mjs";

let app;
let outside;

async function stillAnswers() {
  assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "0.7.1" });
}

before(async () => {
  app = await startApp();
  await app.waitFor("return !!window.__ZORVI_IPC__;");
  outside = mkdtempSync(join(tmpdir(), "zorvi-e2e-outside-"));
});
after(async () => {
  await app?.close();
  if (outside) rmSync(outside, { recursive: true, force: true });
});

test("messages without this page's key are dropped unread, and their warnings are limited", async () => {
  const posted = await app.execute(`
    const post = (m) => window.webkit.messageHandlers.zorvi.postMessage(m);
    const deep = '{"a":' + "[".repeat(100000) + "]".repeat(100000) + ',"b":0}';
    post(deep);
    post(JSON.stringify({ key: "guess", id: 1, cmd: "plugin:event|emit", args: { event: "x" } }));
    post("k".repeat(48) + "\\n1\\n\\"plugin:app|version\\"\\n{}");
    post({ not: "a string" });
    post("");
    for (let i = 0; i < 10000; i++) post("refused " + i);
    return true;
  `);
  assert.equal(posted, true);
  await stillAnswers();
  const refused = app
    .output()
    .split("\n")
    .filter((l) => l.includes("bridge call refused"));
  assert.ok(refused.length >= 1 && refused.length <= 12, `${refused.length} refusal lines`);
});

test("calls the host cannot read are answered with a clear error on their id", async () => {
  const cases = [
    [
      "nested 300 deep",
      "(() => { let v = 0; for (let i = 0; i < 300; i++) v = [v]; return { event: 'e2e-x', payload: v }; })()",
      /^invalid bridge message: the arguments cannot be read: nested deeper than 256 levels$/,
    ],
    [
      "nested 50,000 deep",
      "(() => { let v = 0; for (let i = 0; i < 50000; i++) v = [v]; return { event: 'e2e-x', payload: v }; })()",
      /./,
    ],
  ];
  for (const [name, args, expected] of cases) {
    const answer = await app.executeAsync(
      `const done = arguments[0];
       const timer = setTimeout(() => done({ hung: true }), 10000);
       window.__ZORVI_IPC__.invoke("plugin:event|emit", ${args}).then(
         (value) => { clearTimeout(timer); done({ ok: true, value }); },
         (value) => { clearTimeout(timer); done({ ok: false, value: String(value) }); });`,
    );
    assert.equal(answer.hung, undefined, `${name}: the call never settled`);
    assert.equal(answer.ok, false, `${name}: ${JSON.stringify(answer)}`);
    assert.match(answer.value, expected, name);
    await stillAnswers();
  }
});

test("strings with lone surrogates arrive well formed, and the call settles", async () => {
  const got = await app.executeAsync(`
    const done = arguments[0];
    const ipc = window.__ZORVI_IPC__;
    const seen = [];
    ipc.listen("e2e-surrogate", (e) => seen.push(e.payload)).then(async () => {
      const answers = [];
      for (const payload of ["broken \\uD83D emoji", { "k\\uDE00": ["\\uDC00x"] }]) {
        answers.push(await ipc.invoke("plugin:event|emit", { event: "e2e-surrogate", payload }).then(
          (v) => ({ ok: true, v }), (v) => ({ ok: false, v: String(v) })));
      }
      setTimeout(() => done({ answers, seen }), 200);
    });
  `);
  assert.deepEqual(got.answers[0], { ok: true, v: null });
  assert.equal(got.seen[0], "broken \uFFFD emoji");
  // A map key with a lone surrogate cannot be read by the host: answered with an error, never left hanging.
  assert.equal(got.answers[1].ok, false);
  assert.match(got.answers[1].v, /^invalid bridge message: the arguments cannot be read: /);
  await stillAnswers();
});

test("replaced built-ins never see the key, and calls keep working", async () => {
  const result = await app.executeAsync(`
    const done = arguments[0];
    const seen = [];
    const orig = { stringify: JSON.stringify, concat: String.prototype.concat };
    let inside = false;
    const keep = (v) => {
      if (inside) return;
      inside = true;
      try { seen.push(typeof v === "string" ? v : orig.stringify.call(JSON, v)); } catch (e) {}
      inside = false;
    };
    JSON.stringify = function (...a) { keep(a[0]); return orig.stringify.apply(JSON, a); };
    Object.prototype.toJSON = function () { keep(this); return this; };
    String.prototype.concat = function (...a) { keep(String(this)); return orig.concat.apply(this, a); };
    Object.defineProperty(Object.prototype, "key", { set(v) { keep(v); }, get() { return undefined; }, configurable: true });
    window.__ZORVI_IPC__.invoke("plugin:app|version", { note: "hooked" }).then((v) => {
      delete Object.prototype.toJSON;
      delete Object.prototype.key;
      JSON.stringify = orig.stringify;
      String.prototype.concat = orig.concat;
      done({ version: v, leaked: seen.filter((s) => /[0-9a-f]{48}/.test(String(s))) });
    }, (e) => done({ error: String(e) }));
  `);
  assert.deepEqual(result, { version: "0.7.1", leaked: [] });
});

test("frames: no sub-frame loads, not even our own page; inline script does not run", async () => {
  const result = await app.executeAsync(`
    const done = arguments[0];
    window.__ran = [];
    const a = document.createElement("iframe");
    a.setAttribute("sandbox", "allow-scripts");
    a.srcdoc = "<script>parent.__ran.push('srcdoc')<\\/script>";
    const b = document.createElement("iframe");
    b.src = "zorvi-app://localhost/index.html";
    document.body.appendChild(a);
    document.body.appendChild(b);
    const s = document.createElement("script");
    s.textContent = "window.__ran.push('inline')";
    document.head.appendChild(s);
    let evalRan = false;
    try { eval("evalRan = true"); } catch (e) {}
    setTimeout(() => {
      let inner = null;
      try { inner = b.contentWindow && b.contentWindow.document && b.contentWindow.document.querySelector("#root > *"); } catch (e) {}
      done({ ran: window.__ran, evalRan, innerApp: !!inner });
      a.remove(); b.remove();
    }, 1500);
  `);
  assert.deepEqual(result, { ran: [], evalRan: false, innerApp: false });
  await stillAnswers();
});

test("the page connects only to the configured services", async () => {
  const hits = [];
  const server = createServer((req, res) => {
    hits.push(req.url);
    res.writeHead(200, { "access-control-allow-origin": "*" }).end("ok");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();
  try {
    const result = await app.executeAsync(
      `const [port, done] = arguments;
       fetch("http://127.0.0.1:" + port + "/exfiltrate").then((r) => done("fetched " + r.status), (e) => done("refused"));`,
      port,
    );
    assert.equal(result, "refused");
    assert.deepEqual(hits, []);
  } finally {
    server.close();
  }
});

test("the file scope holds through links, dot-files and huge files", async () => {
  const home = app.home;
  writeFileSync(join(outside, "secret"), "outside secret");
  mkdirSync(join(home, "Documents"), { recursive: true });
  symlinkSync(outside, join(home, "Documents", "escape"));
  symlinkSync("/etc", join(home, "etc"));
  symlinkSync("/proc/self", join(home, "self"));
  writeFileSync(join(home, ".bashrc"), "# start file\n");
  writeFileSync(join(home, "Documents", "note.md"), "# note\n");
  const big = join(home, "Documents", "big.md");
  writeFileSync(big, "");
  truncateSync(big, 65 * 1024 * 1024);

  const forbidden = (p) => ({ ok: false, value: `forbidden path: ${p}` });
  const cases = [
    [
      "plugin:fs|read_text_file",
      { path: join(home, "Documents/escape/secret") },
      forbidden(join(home, "Documents/escape/secret")),
    ],
    ["plugin:fs|read_text_file", { path: join(home, "etc/shadow") }, forbidden(join(home, "etc/shadow"))],
    ["plugin:fs|read_text_file", { path: join(home, "self/environ") }, forbidden(join(home, "self/environ"))],
    ["plugin:fs|read_text_file", { path: join(home, ".bashrc") }, forbidden(join(home, ".bashrc"))],
    [
      "plugin:fs|write_text_file",
      { path: join(home, "Documents/escape/new.md"), contents: "x" },
      forbidden(join(home, "Documents/escape/new.md")),
    ],
    [
      "plugin:fs|write_text_file",
      { path: join(home, ".config/autostart/x.desktop"), contents: "x" },
      forbidden(join(home, ".config/autostart/x.desktop")),
    ],
    [
      "plugin:fs|mkdir",
      { path: join(home, "Documents/escape/made"), recursive: true },
      forbidden(join(home, "Documents/escape/made")),
    ],
    [
      "plugin:fs|remove",
      { path: join(home, "Documents/escape/secret") },
      forbidden(join(home, "Documents/escape/secret")),
    ],
    [
      "plugin:fs|rename",
      { oldPath: join(home, "Documents/note.md"), newPath: join(home, "Documents/escape/note.md") },
      forbidden(join(home, "Documents/escape/note.md")),
    ],
    ["plugin:fs|read_dir", { path: join(home, "Documents/escape") }, forbidden(join(home, "Documents/escape"))],
    [
      "plugin:fs|read_text_file",
      { path: big },
      { ok: false, value: `failed to read file \`${big}\`: the file is larger than 67108864 bytes` },
    ],
    [
      "plugin:fs|read_text_file",
      { path: join(home, "Documents/note.md") },
      { ok: true, value: Buffer.from("# note\n").toString("base64") },
    ],
  ];
  for (const [cmd, args, expected] of cases) {
    assert.deepEqual(await app.invoke(cmd, args), expected, `${cmd} ${JSON.stringify(args)}`);
  }
  // Nothing outside the scope changed.
  assert.equal(readFileSync(join(outside, "secret"), "utf8"), "outside secret");
  for (const made of ["new.md", "made", "note.md"]) assert.ok(!existsSync(join(outside, made)), made);
  assert.ok(!existsSync(join(home, ".config/autostart/x.desktop")));
  assert.ok(existsSync(join(home, "Documents/note.md")));
  await stillAnswers();
});

test("a huge log record is cut, and the log grows by a bounded line", async () => {
  await app.waitFor(`return true;`);
  const before = existsSync(app.logPath) ? statSync(app.logPath).size : 0;
  const answer = await app.executeAsync(`
    const done = arguments[0];
    window.__ZORVI_IPC__.invoke("plugin:log|log", { level: 3, message: "huge " + "x".repeat(8 * 1024 * 1024) })
      .then((v) => done({ ok: true, v }), (v) => done({ ok: false, v: String(v) }));
  `);
  assert.deepEqual(answer, { ok: true, v: null });
  await stillAnswers();
  let grown = 0;
  for (let i = 0; i < 100 && grown === 0; i++) {
    grown = statSync(app.logPath).size - before;
    if (grown === 0) await sleep(50);
  }
  assert.ok(grown > 60 * 1024 && grown < 70 * 1024, `the log grew by ${grown} bytes`);
  assert.match(app.log(), / \[\d+ bytes cut\]\n/);
});
