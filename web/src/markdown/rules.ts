// The Markdown rules the reader parses with: markdown-it with footnotes and
// GitHub's strikethrough, link addresses kept as written, and reference links
// marked (they keep their text only).
import MarkdownIt from "markdown-it";
import type StateInline from "markdown-it/lib/rules_inline/state_inline.mjs";
import footnote from "markdown-it-footnote";

const TILDE = 0x7e;
const TILDE_PAIR = 0x7e7e;

/** 1 blank (or line end, or none), 2 punctuation, 0 anything else; by UTF-16 unit, as the GitHub grammar does. */
function characterClass(code: number): number {
  if (Number.isNaN(code) || code === 0x20 || code === 0x09 || code === 0x0a || code === 0x0d || code === 0x0c) return 1;
  const ch = String.fromCharCode(code);
  if (/\p{Zs}/u.test(ch)) return 1;
  if (/[\p{P}\p{S}]/u.test(ch)) return 2;
  return 0;
}

// GitHub's strikethrough takes one tilde or two (never more), and an opening
// run pairs only with a closing run of its own length; markdown-it's own rule
// knows pairs only.
function strikethroughTokenize(state: StateInline, silent: boolean): boolean {
  if (silent || state.src.charCodeAt(state.pos) !== TILDE) return false;
  const start = state.pos;
  let end = start;
  while (end < state.posMax && state.src.charCodeAt(end) === TILDE) end++;
  const length = end - start;
  const token = state.push("text", "", 0);
  token.content = state.src.slice(start, end);
  if (length <= 2) {
    const before = characterClass(start > 0 ? state.src.charCodeAt(start - 1) : NaN);
    const after = characterClass(end < state.posMax ? state.src.charCodeAt(end) : NaN);
    state.delimiters.push({
      marker: length === 1 ? TILDE : TILDE_PAIR,
      length: 0,
      token: state.tokens.length - 1,
      end: -1,
      open: after === 0 || (after === 2 && before !== 0),
      close: before === 0 || (before === 2 && after !== 0),
    });
  }
  state.pos = end;
  return true;
}

function strikethroughPairs(state: StateInline, delimiters: StateInline["delimiters"]): void {
  for (const delimiter of delimiters) {
    if ((delimiter.marker !== TILDE && delimiter.marker !== TILDE_PAIR) || delimiter.end === -1) continue;
    const open = state.tokens[delimiter.token];
    const close = state.tokens[delimiters[delimiter.end].token];
    Object.assign(open, { type: "s_open", tag: "s", nesting: 1, markup: open.content, content: "" });
    Object.assign(close, { type: "s_close", tag: "s", nesting: -1, markup: close.content, content: "" });
  }
}

function strikethroughPostProcess(state: StateInline): boolean {
  strikethroughPairs(state, state.delimiters);
  for (const meta of state.tokens_meta) if (meta?.delimiters) strikethroughPairs(state, meta.delimiters);
  return false;
}

function createParser(): MarkdownIt {
  const md = new MarkdownIt("default", { html: true, linkify: false, typographer: false });
  md.use(footnote as unknown as Parameters<MarkdownIt["use"]>[0]);
  // Footnote definitions stay where they stand (their text is kept in place),
  // and GitHub has no inline footnotes.
  md.core.ruler.disable("footnote_tail");
  // As in GitHub's grammar, a footnote definition ends a quote's or a list
  // item's lazy paragraph line as well as a paragraph.
  type BlockRule = Parameters<MarkdownIt["block"]["ruler"]["at"]>[1];
  const blockRules = (md.block.ruler as unknown as { __rules__: Array<{ name: string; fn: BlockRule }> }).__rules__;
  const definition = blockRules.find((rule) => rule.name === "footnote_def")!.fn;
  md.block.ruler.at("footnote_def", definition, { alt: ["paragraph", "reference", "blockquote", "list"] });
  md.inline.ruler.disable("footnote_inline");
  md.disable("strikethrough");
  md.inline.ruler.before("emphasis", "gfm_strikethrough", strikethroughTokenize);
  md.inline.ruler2.before("emphasis", "gfm_strikethrough", strikethroughPostProcess);
  // Link addresses are kept as written (escapes and references decoded),
  // whatever their scheme.
  md.validateLink = () => true;
  md.normalizeLink = (url) => url;
  md.normalizeLinkText = (text) => text;
  // A reference link keeps its text only: it is marked here, where it is
  // told from an inline link (which always ends with its ")").
  type Rule = (state: StateInline, silent: boolean) => boolean;
  const rules = (md.inline.ruler as unknown as { __rules__: Array<{ name: string; fn: Rule }> }).__rules__;
  const link = rules.find((rule) => rule.name === "link")!.fn;
  md.inline.ruler.at("link", (state, silent) => {
    const count = state.tokens.length;
    if (!link(state, silent)) return false;
    if (!silent && state.src.charCodeAt(state.pos - 1) !== 0x29) {
      const open = state.tokens.slice(count).find((token) => token.type === "link_open");
      if (open) open.meta = { reference: true };
    }
    return true;
  });
  return md;
}

export const parser = createParser();
