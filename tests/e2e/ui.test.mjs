// The interface kit, the style sheet and the sidebar frame in the real web
// view: computed styles of the program's own classes against the utility
// classes, the sidebar's two forms on each side of 768 px, and screenshots.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startApp, sleep } from "./harness.mjs";

let app;

async function resizeWindow(width, height = 600) {
  execFileSync("xdotool", ["windowsize", app.windowId(), String(width), String(height)]);
  await app.waitFor(`return window.innerWidth === ${width};`, 10000);
}

async function mountGallery(options = {}) {
  await app.execute(`window.__ZORVI_TEST__.ui.mount(arguments[0]); return true;`, options);
  await app.waitFor(`return !!window.__ZORVI_TEST__.ui.sidebarState();`);
}

// The palette scrolls its highlighted item into view, which can move the page.
async function shot(name) {
  await sleep(100);
  await app.execute(`window.scrollTo(0, 0); return true;`);
  return app.screenshot(name);
}

const sidebarState = () => app.execute(`return window.__ZORVI_TEST__.ui.sidebarState();`);

before(async () => {
  app = await startApp();
  await app.hook("ui");
  await mountGallery();
});

after(async () => {
  await app?.close();
});

test("own classes win over utility classes; the theme resolves", async () => {
  const styles = await app.execute(`
    const css = (testid, ...props) => {
      const s = getComputedStyle(document.querySelector('[data-testid="' + testid + '"]'));
      return Object.fromEntries(props.map((p) => [p, s.getPropertyValue(p)]));
    };
    return {
      loading: css("gallery-loading-panel", "display", "flex-direction", "visibility", "position"),
      prompt: css("gallery-selection-prompt", "visibility", "position"),
      promptActive: css("gallery-selection-prompt-active", "visibility"),
      formInput: css("gallery-form-input", "border-top-style", "border-top-width", "border-left-width", "color"),
      input: css("gallery-input", "border-top-style", "border-top-width", "height", "border-top-left-radius"),
      button: css("gallery-button", "border-top-left-radius", "height", "background-color"),
      selected: getComputedStyle(document.querySelector(".selected")).color,
      dark: css("gallery-dark-button", "background-color"),
      html: document.documentElement.getBoundingClientRect().height,
      width: window.innerWidth,
      body: getComputedStyle(document.body).getPropertyValue("margin-top"),
    };
  `);

  // the loading panel's own display:flex beats the utility "hidden"; it is invisible
  assert.deepEqual(styles.loading, {
    display: "flex",
    "flex-direction": "column",
    visibility: "hidden",
    position: "fixed",
  });
  // without "active" the selection prompt keeps its place but is invisible
  assert.deepEqual(styles.prompt, { visibility: "hidden", position: "fixed" });
  assert.equal(styles.promptActive.visibility, "visible");
  // an input inside a form loses the kit's border; outside a form it keeps it
  assert.equal(styles.formInput["border-top-style"], "none");
  assert.equal(styles.formInput["border-top-width"], "0px");
  assert.equal(styles.formInput.color, "rgb(46, 43, 41)");
  assert.equal(styles.input["border-top-style"], "solid");
  assert.equal(styles.input["border-top-width"], "1px");
  assert.equal(styles.input.height, "36px");
  // rounded-md is --radius less 2px: 8px at the default font size
  assert.equal(styles.input["border-top-left-radius"], "8px");
  assert.equal(styles.button["border-top-left-radius"], "8px");
  assert.equal(styles.button.height, "36px");
  assert.match(styles.button["background-color"], /^oklch\(0\.205 0 0\)$|^rgb\(23, 23, 23\)$/);
  // a blue that reads on white (4.5:1 and more)
  assert.equal(styles.selected, "rgb(37, 99, 235)");
  // under an element with the class "dark" the dark set applies
  assert.match(styles.dark["background-color"], /^oklch\(0\.922 0 0\)$|^rgb\(229, 229, 229\)$/);
  // the page is as high as the window is wide, without margins
  assert.equal(Math.round(styles.html), styles.width);
  assert.equal(styles.body, "0px");
});

test("the sidebar: fixed panel from 768 px, sheet below", async () => {
  await resizeWindow(768);
  const wide = await app.execute(`
    const c = document.querySelector('[data-slot="sidebar-container"]');
    const gap = document.querySelector('[data-slot="sidebar-gap"]');
    const main = document.querySelector('[data-testid="gallery-main"]');
    return {
      display: c && getComputedStyle(c).display,
      position: c && getComputedStyle(c).position,
      width: c && c.getBoundingClientRect().width,
      transition: c && [getComputedStyle(c).transitionProperty, getComputedStyle(c).transitionDuration],
      gap: gap && gap.getBoundingClientRect().width,
      mainLeft: main.getBoundingClientRect().left,
      sheet: !!document.querySelector('[data-mobile="true"]'),
    };
  `);
  assert.deepEqual(wide, {
    display: "flex",
    position: "fixed",
    width: 256,
    transition: ["left, right, width", "0.2s"],
    gap: 256,
    mainLeft: 256,
    sheet: false,
  });
  assert.deepEqual(await sidebarState(), { state: "expanded", open: true, openMobile: false, isMobile: false });
  await shot("ui-sidebar-768");

  // Records the key presses the page sees; whether their default action was
  // prevented is read once every listener has run.
  await app.execute(`
    window.__uiKeys = [];
    window.addEventListener("keydown", (e) => {
      if (e.key.toLowerCase() !== "s") return;
      const seen = { key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey };
      window.__uiKeys.push(seen);
      setTimeout(() => (seen.prevented = e.defaultPrevented));
    });
    return true;
  `);

  // Ctrl+S slides the panel out and the gap shrinks to nothing; again brings it back
  await app.keys(["\uE009", "s"]);
  await app.waitFor(`
    const c = document.querySelector('[data-slot="sidebar-container"]').getBoundingClientRect();
    const main = document.querySelector('[data-testid="gallery-main"]').getBoundingClientRect();
    return c.right <= 0 && main.left === 0;
  `);
  assert.equal((await sidebarState()).state, "collapsed");
  await app.keys(["\uE009", "s"]);
  await app.waitFor(
    `return document.querySelector('[data-slot="sidebar-container"]').getBoundingClientRect().left === 0;`,
  );
  // Ctrl+Shift+S does nothing
  await app.keys(["\uE009", "\uE008", "s"]);
  await sleep(300);
  assert.equal((await sidebarState()).state, "expanded");
  assert.deepEqual(await app.execute(`return window.__uiKeys;`), [
    { key: "s", ctrl: true, shift: false, prevented: true },
    { key: "s", ctrl: true, shift: false, prevented: true },
    { key: "S", ctrl: true, shift: true, prevented: false },
  ]);

  await resizeWindow(767);
  await app.waitFor(`return window.__ZORVI_TEST__.ui.sidebarState().isMobile;`);
  const narrow = await app.execute(`
    const c = document.querySelector('[data-slot="sidebar-container"]');
    const main = document.querySelector('[data-testid="gallery-main"]');
    return { container: !!c, mainLeft: main.getBoundingClientRect().left, sheet: !!document.querySelector('[data-mobile="true"]') };
  `);
  assert.deepEqual(narrow, { container: false, mainLeft: 0, sheet: false });

  // the same toggle opens an 18rem sheet from the left; Escape closes it
  await app.keys(["\uE009", "s"]);
  await app.waitFor(`
    const s = document.querySelector('[data-mobile="true"]');
    return !!s && s.getAnimations().length === 0;
  `);
  const sheet = await app.execute(`
    const s = document.querySelector('[data-mobile="true"]');
    const r = s.getBoundingClientRect();
    return { left: r.left, width: r.width, position: getComputedStyle(s).position, slot: s.dataset.slot };
  `);
  assert.deepEqual(sheet, { left: 0, width: 288, position: "fixed", slot: "sidebar" });
  assert.deepEqual(await sidebarState(), { state: "expanded", open: true, openMobile: true, isMobile: true });
  await shot("ui-sidebar-767-sheet");
  await app.keys(["\uE00C"]);
  await app.waitFor(`return !document.querySelector('[data-mobile="true"]');`);
  assert.equal((await sidebarState()).openMobile, false);
  assert.equal(await app.execute(`return document.cookie;`), "");

  await resizeWindow(800);
});

// What a screenshot must show: every listed block is drawn (present, with a
// size, inside the window), and the picture is the window, in colour, with
// the block's own background colour where the page says the block is.
async function expectDrawn(selectors, probe) {
  const rects = await app.execute(
    `return arguments[0].map((css) => {
       const el = document.querySelector(css);
       if (!el) return { css, missing: true };
       const r = el.getBoundingClientRect();
       return { css, width: r.width, height: r.height, left: r.left, top: r.top };
     });`,
    selectors,
  );
  for (const r of rects) {
    assert.ok(!r.missing, `${r.css} is not in the page`);
    assert.ok(r.width > 0 && r.height > 0, `${r.css} has no size: ${JSON.stringify(r)}`);
    assert.ok(r.left < 800 && r.top < 600 && r.left + r.width > 0 && r.top + r.height > 0, `${r.css} is off screen`);
  }
  // The probe's background as the page computes it, as 8-bit RGB (a canvas
  // turns any CSS colour form into pixels), and a point inside it clear of text.
  const expected = await app.execute(
    `const el = document.querySelector(arguments[0]);
     const r = el.getBoundingClientRect();
     const c = document.createElement("canvas");
     c.width = c.height = 1;
     const g = c.getContext("2d");
     g.fillStyle = getComputedStyle(el).backgroundColor;
     g.fillRect(0, 0, 1, 1);
     const [red, green, blue] = g.getImageData(0, 0, 1, 1).data;
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + 3), rgb: [red, green, blue] };`,
    probe,
  );
  return expected;
}

function pictureFacts(file, x, y) {
  const [width, height, colours] = execFileSync("identify", ["-format", "%w %h %k", file], { encoding: "utf8" })
    .trim()
    .split(" ")
    .map(Number);
  const pixel = execFileSync("convert", [file, "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-"], {
    encoding: "utf8",
  });
  const m = /\((\d+),(\d+),(\d+)/.exec(pixel.split("\n")[1] ?? "");
  return { width, height, colours, rgb: m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null };
}

async function shotShowing(name, selectors, probe) {
  const expected = await expectDrawn(selectors, probe);
  const file = await shot(name);
  const facts = pictureFacts(file, expected.x, expected.y);
  const rect = await app.windowRect();
  assert.deepEqual([facts.width, facts.height], [rect.width, rect.height], `${name}: the picture is not the window`);
  assert.ok(facts.colours > 32, `${name}: the picture has only ${facts.colours} colours`);
  assert.ok(facts.rgb, `${name}: no pixel read`);
  for (let i = 0; i < 3; i++) {
    assert.ok(
      Math.abs(facts.rgb[i] - expected.rgb[i]) <= 6,
      `${name}: at ${probe} the picture shows ${facts.rgb}, the page paints ${expected.rgb}`,
    );
  }
}

test("screenshots of the kit's blocks show them drawn", async () => {
  await resizeWindow(800);
  await mountGallery();
  await shotShowing(
    "ui-kit",
    [
      '[data-testid="gallery-sidebar"]',
      '[data-slot="sidebar-menu-button"]',
      '[data-slot="button"]',
      '[data-slot="badge"]',
      '[data-slot="toggle"]',
      '[data-slot="select-trigger"]',
      '[data-slot="input"]',
      '[data-slot="textarea"]',
      '[data-slot="skeleton"]',
    ],
    '[data-testid="gallery-button"]',
  );

  await mountGallery({ palette: true });
  await app.waitFor(`
    const d = document.querySelector('[data-slot="dialog-content"]');
    return d && d.getAnimations().length === 0;
  `);
  const named = await app.execute(`
    const d = document.querySelector('[role="dialog"]');
    return document.getElementById(d.getAttribute("aria-labelledby")).textContent;
  `);
  assert.equal(named, "Command Palette");
  await shotShowing(
    "ui-kit-palette",
    [
      '[data-slot="dialog-content"]',
      '[data-slot="dialog-content"] [data-slot="command-input"]',
      '[data-slot="dialog-content"] [data-slot="command-item"]',
    ],
    '[data-slot="dialog-content"]',
  );

  await mountGallery({ select: true });
  await app.waitFor(`
    const c = document.querySelector('[data-slot="select-content"]');
    return c && c.getAnimations().length === 0;
  `);
  const items = await app.execute(
    `return [...document.querySelectorAll('[data-slot="select-item"]')].map((i) => i.textContent);`,
  );
  assert.deepEqual(items, ["Fast", "Slow"]);
  await shotShowing(
    "ui-kit-select",
    ['[data-slot="select-content"]', '[data-slot="select-item"]'],
    '[data-slot="select-content"]',
  );
  await mountGallery();
});
