// Escaping for the file writer: which characters of a block's text Markdown
// would read as syntax where they stand, and how they are written instead
// (a backslash, or a character reference).
import { ADDRESS_START } from "./addresses";

// Characters that are syntax wherever they stand.
const SYNTAX_CHARACTERS = new Set(["\\", "*", "_", "`", "[", "]", "<", ">", "|", "~", "&"]);
const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;
const UNICODE_PUNCTUATION = /[\p{P}\p{S}]/u;
const UNICODE_SPACE = /\p{Zs}/u;

export function isWhitespace(ch: string | undefined): boolean {
  return (
    ch === undefined || ch === " " || ch === "\t" || ch === "\n" || ch === "\r" || ch === "\f" || UNICODE_SPACE.test(ch)
  );
}

export function isPunctuation(ch: string | undefined): boolean {
  return ch !== undefined && (ASCII_PUNCTUATION.test(ch) || UNICODE_PUNCTUATION.test(ch));
}

export function entity(ch: string): string {
  return `&#${ch.codePointAt(0)};`;
}

export interface InlineOptions {
  /** Line breaks are not allowed (headings, table cells): they are written as character references. */
  singleLine: boolean;
  /** Escape every "#" (headings would drop a closing run of them). */
  escapeHash: boolean;
}

/** Per character of a block's text: where it stands on its line. */
export interface LineContext {
  /** Only blanks before it on its line. */
  atLineStart: Uint8Array;
  /** Only blanks after it on its line. */
  beforeLineEnd: Uint8Array;
  /** Only blanks and then digits before it on its line. */
  afterNumber: Uint8Array;
  /** The ":" or "." that would make the reader start an address here. */
  addressStart: Uint8Array;
}

export function lineContext(text: string): LineContext {
  const n = text.length;
  const atLineStart = new Uint8Array(n);
  const beforeLineEnd = new Uint8Array(n);
  const afterNumber = new Uint8Array(n);
  const addressStart = new Uint8Array(n);
  let blanksOnly = true;
  let number = false; // blanks, then at least one digit, nothing else
  for (let i = 0; i < n; i++) {
    const ch = text[i];
    if (ch === "\n") {
      blanksOnly = true;
      number = false;
      continue;
    }
    if (blanksOnly) atLineStart[i] = 1;
    if (number) afterNumber[i] = 1;
    const digit = ch >= "0" && ch <= "9";
    if (ch === " " || ch === "\t") {
      number = false;
    } else if (digit && (blanksOnly || number)) {
      number = true;
      blanksOnly = false;
    } else {
      blanksOnly = false;
      number = false;
    }
  }
  let blanksAfter = true;
  for (let i = n - 1; i >= 0; i--) {
    const ch = text[i];
    if (ch === "\n") {
      blanksAfter = true;
      continue;
    }
    if (blanksAfter) beforeLineEnd[i] = 1;
    if (ch !== " " && ch !== "\t") blanksAfter = false;
  }
  for (const match of text.matchAll(ADDRESS_START)) addressStart[match.index + match[0].length] = 1;
  return { atLineStart, beforeLineEnd, afterNumber, addressStart };
}

/**
 * Escapes a block's text. `text` is the whole block's plain text; the
 * characters from `from` to `to` are written, with the line context taken
 * from the whole text.
 */
export function escapeSlice(text: string, ctx: LineContext, from: number, to: number, options: InlineOptions): string {
  // Plain stretches are copied as slices; only characters that need it are rewritten.
  let out = "";
  let plain = from;
  for (let i = from; i < to; i++) {
    const ch = text[i];
    let replacement: string | null = null;
    if (ch === "\n") {
      // A raw line end only between two non-empty lines; otherwise it would
      // end the paragraph or be trimmed away.
      const prev = text[i - 1];
      const next = text[i + 1];
      if (options.singleLine || prev === undefined || prev === "\n" || next === undefined || next === "\n")
        replacement = "&#10;";
    } else if (ch === " " || ch === "\t") {
      // Blanks at the start or end of a line are trimmed by readers.
      if (options.singleLine ? i === 0 || i === text.length - 1 : ctx.atLineStart[i] || ctx.beforeLineEnd[i])
        replacement = entity(ch);
    } else if (
      SYNTAX_CHARACTERS.has(ch) ||
      ctx.addressStart[i] ||
      (ch === "#" && (options.escapeHash || ctx.atLineStart[i])) ||
      (ctx.atLineStart[i] && (ch === "-" || ch === "+" || ch === "=")) ||
      ((ch === "." || ch === ")") && ctx.afterNumber[i])
    ) {
      replacement = "\\" + ch;
    }
    if (replacement !== null) {
      out += text.slice(plain, i) + replacement;
      plain = i + 1;
    }
  }
  return out + text.slice(plain, to);
}
