// Updating the program: the test build at 0.7.1 finds 0.8.0 in the release
// manifest of a local host, downloads it, checks its minisign signature and
// replaces its own executable; a tampered file is refused and changes nothing.
//
// Needs the same program built at 0.8.0 ($ZORVI_NEXT_BIN) and the secret key
// whose public half the test build trusts ($ZORVI_UPDATE_TEST_KEY); the test
// script makes both. The program runs from a copy, so the build stays as it is.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  IDENTIFIER,
  UPDATE_TEST_KEY,
  endProcesses,
  installCopy,
  startApp,
  startServer,
  processesRunning,
  sleep,
} from "./harness.mjs";
import { signRelease } from "./frame-helpers.mjs";

// The test build's update endpoint (cmake/settings.cmake): the back-end origin's port.
const HOST_PORT = "8788";
const MANIFEST_PATH = "/storage/v1/object/public/releases//latest.json";
const PLATFORM = `linux-${process.arch === "arm64" ? "aarch64" : "x86_64"}`;

let host, copy, work, installed, original, next, signature;
const apps = [];
const restarted = [];

const sign = (file) => signRelease(file, UPDATE_TEST_KEY, `${file}.minisig`);

async function publish(fileBytes, { version = "v0.8.0", sig = signature, body } = {}) {
  writeFileSync(join(work, "served"), fileBytes);
  const manifest = {
    version,
    notes: "The next release",
    pub_date: "2026-12-16T09:00:00Z",
    platforms: { [PLATFORM]: { url: `${host.url}/files/zorvi-0.8.0?token=secret-download-token`, signature: sig } },
  };
  const res = await fetch(`${host.url}/__stand-in/routes`, {
    method: "PUT",
    body: JSON.stringify({
      [MANIFEST_PATH]: { body: body ?? JSON.stringify(manifest), headers: { "content-type": "application/json" } },
      // A signed address with a token, as a storage service hands out.
      "/files/zorvi-0.8.0?token=secret-download-token": { file: join(work, "served") },
    }),
  });
  assert.equal(res.status, 204);
}

async function launch() {
  const app = await startApp({ bin: installed });
  apps.push(app);
  return app;
}

// Downloads and installs the update of `rid`, collecting the progress records.
function install(app, rid) {
  return app.executeAsync(
    `const [rid, done] = arguments;
     const ipc = window.__ZORVI_IPC__;
     const events = [];
     ipc.listen("update-download-progress", (e) => events.push(e.payload)).then(() =>
       ipc.invoke("plugin:updater|download_and_install", { rid, onEvent: "update-download-progress" }).then(
         (value) => done({ ok: true, value, events }),
         (value) => done({ ok: false, value, events })));`,
    rid,
  );
}

before(async () => {
  copy = installCopy("zorvi-update-", { withNext: true });
  ({ work, installed, original, next } = copy);
  signature = sign(copy.nextPath);
  host = await startServer("manifest-server.mjs", { env: { PORT: HOST_PORT } });
});

after(async () => {
  endProcesses(restarted);
  for (const app of apps) await app.close();
  await host?.stop();
  copy?.remove();
});

test("a tampered update is refused and the old executable is untouched", async () => {
  const tampered = Buffer.from(next);
  tampered[Math.floor(tampered.length / 2)] ^= 0x01;
  await publish(tampered);
  const app = await launch();

  const checked = await app.invoke("plugin:updater|check");
  assert.equal(checked.ok, true, JSON.stringify(checked));
  assert.equal(checked.value.version, "0.8.0");
  assert.equal(checked.value.currentVersion, "0.7.1");

  const answer = await install(app, checked.value.rid);
  assert.deepEqual(
    { ok: answer.ok, value: answer.value },
    {
      ok: false,
      value: "signature verification failed: the file does not match its signature",
    },
  );
  assert.ok(readFileSync(installed).equals(original), "the executable changed");
  assert.deepEqual(readdirSync(work).sort(), ["served", "zorvi", "zorvi-0.8.0", "zorvi-0.8.0.minisig"]);
  // The program keeps running.
  assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "0.7.1" });
  await app.close();
});

test("a hostile release host: deep nesting and endless dates are refused, and the host keeps answering", async () => {
  const app = await launch();
  const deep = "[".repeat(100000) + "]".repeat(100000);
  const cases = [
    [
      `{"version":"0.8.0","notes":${deep}}`,
      /^failed to read the update response as JSON: nested deeper than 32 levels/,
    ],
    [
      JSON.stringify({ version: "0.8.0", pub_date: "2026-12-16T09:00:00Z" + "1".repeat(200000), platforms: {} }),
      /^invalid `pub_date`/,
    ],
  ];
  for (const [body, expected] of cases) {
    await publish(next, { body });
    const answer = await app.invoke("plugin:updater|check");
    assert.equal(answer.ok, false, JSON.stringify(answer).slice(0, 200));
    assert.match(answer.value, expected);
    assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "0.7.1" });
  }
  assert.ok(readFileSync(installed).equals(original), "the executable changed");
  await app.close();
});

test("a signed older build offered as a newer version is refused: update version mismatch", async () => {
  // The running 0.7.1 program's own build, signed, offered as 0.9.0.
  writeFileSync(join(work, "older"), original);
  const olderSig = sign(join(work, "older"));
  rmSync(join(work, "older"));
  rmSync(join(work, "older.minisig"));
  await publish(original, { version: "0.9.0", sig: olderSig });
  const app = await launch();
  const checked = await app.invoke("plugin:updater|check");
  assert.equal(checked.ok, true, JSON.stringify(checked));
  assert.equal(checked.value.version, "0.9.0");
  const answer = await install(app, checked.value.rid);
  assert.deepEqual({ ok: answer.ok, value: answer.value }, { ok: false, value: "update version mismatch" });
  assert.ok(readFileSync(installed).equals(original), "the executable changed");
  assert.deepEqual(readdirSync(work).sort(), ["served", "zorvi", "zorvi-0.8.0", "zorvi-0.8.0.minisig"]);
  assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "0.7.1" });
  // The download address is logged without its query.
  assert.match(app.log(), /downloading update 0\.9\.0 from http:\/\/127\.0\.0\.1:\d+\/files\/zorvi-0\.8\.0\n/);
  assert.ok(!app.log().includes("secret-download-token"), "the download token reached the log");
  await app.close();
});

test("0.7.1 installs the signed 0.8.0, restarts into it, and the new program is 0.8.0", async (t) => {
  await publish(next);
  const app = await launch();
  const checked = await app.invoke("plugin:updater|check");
  assert.equal(checked.ok, true, JSON.stringify(checked));
  assert.deepEqual(
    { version: checked.value.version, date: checked.value.date, body: checked.value.body },
    { version: "0.8.0", date: "2026-12-16T09:00:00Z", body: "The next release" },
  );

  const answer = await install(app, checked.value.rid);
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  assert.equal(answer.value, null);
  assert.deepEqual(answer.events[0], { event: "started", content_length: next.length });
  const received = answer.events.slice(1).reduce((sum, e) => sum + e.chunk_length, 0);
  assert.equal(received, next.length);

  assert.ok(readFileSync(installed).equals(next), "the executable is not the 0.8.0 build");
  assert.equal(statSync(installed).mode & 0o777, 0o755);
  assert.deepEqual(readdirSync(work).sort(), ["served", "zorvi", "zorvi-0.8.0", "zorvi-0.8.0.minisig"]);
  // The running 0.7.1 process is untouched by the replacement.
  assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "0.7.1" });

  await t.test("the restart runs the installed executable", async () => {
    // The call may not answer: the program ends once the new process is started.
    const restart = await Promise.race([
      app.invoke("plugin:process|restart").catch((e) => ({ ended: String(e) })),
      sleep(5000).then(() => ({ ended: "no answer" })),
    ]);
    assert.notEqual(restart.ok, false, `restart refused: ${JSON.stringify(restart)}`);
    let pids = [];
    for (let i = 0; i < 200 && pids.length === 0; i++) {
      // The 0.7.1 process runs a replaced file ("... (deleted)"), so only a
      // process started from the new file matches.
      pids = processesRunning(installed);
      if (pids.length === 0) await sleep(50);
    }
    restarted.push(...pids);
    assert.equal(pids.length, 1, "no process runs the installed executable after the restart");
    // What the kernel runs for it is the 0.8.0 build.
    assert.ok(readFileSync(`/proc/${pids[0]}/exe`).equals(next), "the restarted process is not the 0.8.0 build");
    // And it is the running instance: once it listens for hand-overs (the
    // old process removed its socket when it let go), another launch in the
    // same home hands over to it and ends with 0.
    const socket = join(app.env.XDG_RUNTIME_DIR, `${IDENTIFIER}-sic.sock`);
    for (let i = 0; i < 200 && !existsSync(socket); i++) await sleep(50);
    let second;
    try {
      execFileSync(installed, [], { env: { ...process.env, ...app.env }, timeout: 15000, stdio: "ignore" });
      second = 0;
    } catch (e) {
      second = e.signal ? `did not end (${e.signal})` : e.status;
    }
    assert.equal(second, 0, "the launch did not hand over to a running instance");
  });
  await app.close();

  // The installed program, started afresh, reports the new version.
  const started = await launch();
  assert.deepEqual(await started.invoke("plugin:app|version"), { ok: true, value: "0.8.0" });
  const again = await started.invoke("plugin:updater|check");
  assert.deepEqual(again, { ok: true, value: null });
  await started.close();
});
