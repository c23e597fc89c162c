// Address literals in text: "https://…", "www.…" and e-mail addresses, by
// GitHub's rules (the rules of the mdast utility for them, with e-mail
// addresses found after "mailto:" or "xmpp:" too, as GitHub's tokeniser does).
// The reader links them; the writer keeps text from being read as one.
import type { TextLeaf } from "@/documents/types";

// Where an address would start: the reader takes "http://", "https://" and
// "www." as the start of a link and keeps the rest of the address as written,
// escapes included. An escaped ":" or "." there keeps that from happening, so
// the address is read as ordinary text (escapes undone) and still linked.
export const ADDRESS_START = /(?:https?(?=:\/\/)|www(?=\.))/gi;

const ADDRESS =
  /(?<![\da-z])(https?:\/\/|www(?=\.))([\w-]*\.[\w\-.]*)([^\t\n\r ]*)|(?<![\w+\-.])([\w+\-.]+)@([\w-]+(?:\.[\w-]+)+)/gi;
const MAY_HOLD_ADDRESS = /[:@]|www\./i;
const TRAILING_PUNCTUATION = /[!"&'),.:;<>?\]}]+$/;

function isCorrectDomain(domain: string): boolean {
  const parts = domain.split(".");
  if (parts.length < 2) return false;
  for (const part of [parts[parts.length - 1], parts[parts.length - 2]]) {
    if (part && (part.includes("_") || !/[\dA-Za-z]/.test(part))) return false;
  }
  return true;
}

/** The address without trailing punctuation, keeping closing brackets that close one of its own. */
function splitTrail(url: string): [string, string] {
  const trailMatch = TRAILING_PUNCTUATION.exec(url);
  if (!trailMatch) return [url, ""];
  let trail = trailMatch[0];
  let head = url.slice(0, url.length - trail.length);
  const count = (text: string, ch: string) => text.split(ch).length - 1;
  const opening = count(head, "(");
  let closing = count(head, ")");
  let index = trail.indexOf(")");
  while (index !== -1 && opening > closing) {
    head += trail.slice(0, index + 1);
    trail = trail.slice(index + 1);
    index = trail.indexOf(")");
    closing++;
  }
  return [head, trail];
}

const PUNCTUATION_OR_SPACE = /[\s\p{P}\p{S}]/u;

/** The addresses in a text, as [start, end, url]. */
function findAddresses(text: string): Array<[number, number, string]> {
  const found: Array<[number, number, string]> = [];
  for (const match of text.matchAll(ADDRESS)) {
    const index = match.index;
    if (match[4] !== undefined) {
      if (/[\d\-_]$/.test(match[5])) continue;
      found.push([index, index + match[0].length, "mailto:" + match[0]]);
      continue;
    }
    if (index > 0 && !PUNCTUATION_OR_SPACE.test(text[index - 1])) continue;
    let protocol = match[1];
    let domain = match[2];
    let prefix = "";
    if (/^w/i.test(protocol)) {
      domain = protocol + domain;
      protocol = "";
      prefix = "http://";
    }
    if (/^[\p{P}\p{S}]/u.test(domain) || !isCorrectDomain(domain)) continue;
    const [url] = splitTrail(domain + match[3]);
    found.push([index, index + protocol.length + url.length, prefix + protocol + url]);
  }
  return found;
}

/** Splits the text leaves (`plain`) that hold address literals into text and link leaves. */
export function linkAddresses(leaves: TextLeaf[], plain: Set<TextLeaf>): TextLeaf[] {
  if (!leaves.some((leaf) => plain.has(leaf) && MAY_HOLD_ADDRESS.test(leaf.text))) return leaves;
  const out: TextLeaf[] = [];
  for (const leaf of leaves) {
    const found = plain.has(leaf) && MAY_HOLD_ADDRESS.test(leaf.text) ? findAddresses(leaf.text) : [];
    if (found.length === 0) {
      out.push(leaf);
      continue;
    }
    let at = 0;
    for (const [start, end, url] of found) {
      if (start > at) out.push({ ...leaf, text: leaf.text.slice(at, start) });
      out.push({ ...leaf, text: leaf.text.slice(start, end), url });
      at = end;
    }
    if (at < leaf.text.length) out.push({ ...leaf, text: leaf.text.slice(at) });
  }
  return out;
}
