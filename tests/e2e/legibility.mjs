// Page code for the legibility checks: the contrast of every text and icon
// shown against the colour behind it, read from computed styles, and the
// overlays' backgrounds. Each constant is a function body for app.execute.

// Colour parsing and WCAG contrast, shared by the bodies below (sRGB; the web
// view may answer rgb(), oklch(), oklab() or color(srgb ...)).
const COLOURS = `
  const toLinear = (c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  const fromLinear = (c) => (c <= 0.0031308 ? 12.92 * c : 1.055 * c ** (1 / 2.4) - 0.055);
  const clamp = (v) => Math.min(1, Math.max(0, v));
  const oklab = (L, a, b) => {
    const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3;
    const m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3;
    const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3;
    return [
      4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
      -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
      -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
    ].map((c) => clamp(fromLinear(c)));
  };
  const num = (t, scale = 1) => (t.endsWith("%") ? parseFloat(t) / 100 : parseFloat(t) / scale);
  // [r, g, b, alpha], channels 0..1
  const parse = (text) => {
    const m = /^(rgba?|oklch|oklab|color)\\((.*)\\)$/.exec(text.trim());
    if (!m) return [0, 0, 0, 0];
    let [channels, alpha] = m[2].replace(/,/g, " ").split("/");
    let parts = channels.trim().split(/\\s+/);
    if (m[1] === "color") parts = parts.slice(1);
    if (alpha === undefined && parts.length === 4) alpha = parts.pop();
    const a = alpha === undefined ? 1 : num(alpha.trim());
    if (m[1].startsWith("rgb")) return [...parts.map((p) => num(p, 255)), a];
    if (m[1] === "color") return [...parts.map((p) => num(p)), a];
    if (m[1] === "oklab") return [...oklab(num(parts[0]), parseFloat(parts[1]), parseFloat(parts[2])), a];
    const [L, C, H] = [num(parts[0]), parseFloat(parts[1]), ((parseFloat(parts[2]) || 0) * Math.PI) / 180];
    return [...oklab(L, C * Math.cos(H), C * Math.sin(H)), a];
  };
  const over = (top, bottom) => {
    const a = top[3] + bottom[3] * (1 - top[3]);
    if (a === 0) return [0, 0, 0, 0];
    return [0, 1, 2].map((i) => (top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / a).concat(a);
  };
  const luminance = ([r, g, b]) => 0.2126 * toLinear(r) + 0.7152 * toLinear(g) + 0.0722 * toLinear(b);
  const ratio = (x, y) => {
    const [a, b] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (a + 0.05) / (b + 0.05);
  };
  // What stands behind el: the backgrounds of el and its ancestors, laid over white.
  const behind = (el) => {
    const layers = [];
    for (let e = el; e && e.nodeType === 1; e = e.parentElement) {
      const s = getComputedStyle(e);
      const c = parse(s.backgroundColor);
      if (c[3] > 0) layers.push(c);
      if (c[3] >= 1) break;
    }
    return layers.reduceRight((acc, c) => over(c, acc), [1, 1, 1, 1]);
  };
  const opacityOf = (el) => {
    let o = 1;
    for (let e = el; e && e.nodeType === 1; e = e.parentElement) o *= parseFloat(getComputedStyle(e).opacity);
    return o;
  };
  const shown = (el) => {
    const s = getComputedStyle(el);
    if (s.visibility !== "visible") return false;
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && r.bottom > 0 && r.top < innerHeight && r.right > 0 && r.left < innerWidth;
  };
  const hex = (c) => "#" + c.slice(0, 3).map((v) => Math.round(v * 255).toString(16).padStart(2, "0")).join("");
`;

/**
 * Every text on screen (text nodes, field values and placeholders) and every
 * line icon against what stands behind it: the ones below 4.5:1 (3:1 for large
 * text and for icons), as {text, ratio, need, fg, bg}. Disabled controls are
 * left out unless they show their value as plain text (the tree's names).
 */
export const LOW_CONTRAST = `${COLOURS}
  const low = [];
  const check = (el, text, colour, need, pseudo = null) => {
    const base = behind(el);
    const c = parse(colour);
    const fg = over([c[0], c[1], c[2], c[3] * opacityOf(el)], base);
    const r = ratio(fg, base);
    if (r + 0.005 < need) low.push({ text: text.slice(0, 50), ratio: Math.round(r * 100) / 100, need, fg: hex(fg), bg: hex(base), pseudo, tag: el.tagName.toLowerCase(), cls: String(el.className).slice(0, 80) });
  };
  const large = (s) => parseFloat(s.fontSize) >= 24 || (parseFloat(s.fontSize) >= 18.66 && parseInt(s.fontWeight, 10) >= 700);
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const seen = new Set();
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement;
    if (!el || seen.has(el) || !n.textContent.trim() || !shown(el)) continue;
    if (el.closest("[aria-hidden=true], .sr-only, script, style, [data-slot=skeleton]")) continue;
    if (el.closest(":disabled") && !el.closest("[data-testid=file-tree-name-input]")) continue;
    seen.add(el);
    const s = getComputedStyle(el);
    check(el, n.textContent.trim(), s.color, large(s) ? 3 : 4.5);
  }
  for (const el of document.querySelectorAll("input, textarea")) {
    if (!shown(el) || el.type === "hidden") continue;
    const field = el.matches("[data-testid=file-tree-name-input]");
    if (el.disabled && !field) continue;
    const s = getComputedStyle(el);
    if (el.value) check(el, el.value, s.color, large(s) ? 3 : 4.5);
    else if (el.placeholder) check(el, el.placeholder, getComputedStyle(el, "::placeholder").color, 4.5, "placeholder");
  }
  for (const svg of document.querySelectorAll("svg")) {
    if (!shown(svg) || svg.closest(".google-icon") || svg.parentElement?.closest("[aria-hidden=true]")) continue;
    if (svg.closest(":disabled")) continue;
    const s = getComputedStyle(svg);
    if (s.stroke === "none" && s.fill === "none") continue;
    check(svg, "(icon " + (svg.getAttribute("class") || "").slice(0, 40) + ")", s.color, 3);
  }
  return low;
`;

/** The three overlays of the editor page: whether each shown one is opaque and in front of what lies under it. */
export const OVERLAYS = `${COLOURS}
  const out = {};
  for (const [name, css] of [
    ["loading panel", "[data-testid=response-loading-panel]"],
    ["badge bar", "[data-testid=content-badge-bar]"],
    ["selection prompt", "[data-testid=selection-input]"],
  ]) {
    const el = document.querySelector(css);
    if (!el || getComputedStyle(el).visibility !== "visible") continue;
    const r = el.getBoundingClientRect();
    const points = [[r.left + 3, r.top + 3], [r.right - 3, r.bottom - 3], [(r.left + r.right) / 2, (r.top + r.bottom) / 2]];
    out[name] = {
      alpha: parse(getComputedStyle(el).backgroundColor)[3],
      inFront: points.every(([x, y]) => el.contains(document.elementFromPoint(x, y))),
      rect: [r.left, r.top, r.right, r.bottom].map(Math.round),
    };
  }
  return out;
`;
