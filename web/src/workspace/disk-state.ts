// What an open document's file held when the editor last read or wrote it,
// so that a change made by another program (a sync tool, git, a second
// editor) is told apart from our own writes before the next save.
import { exists, rename, stat, writeTextFile } from "@/lib/platform/fs";
import { join } from "@/lib/platform/path";
import { getBaseName, splitPath } from "@/workspace/paths";
import { INVALID_DOCUMENT_KEYS, InvalidDocumentError, readDocumentText } from "./document-files";

/** The file's state as the shell reports it; a cheap first test before the bytes are read. */
export interface FileMark {
  size: number;
  mtime: string;
  ino: string;
}

/** The version of a file that the editor last read or wrote. */
export interface KnownVersion {
  /** Null when the state could not be read: the text is then compared each time. */
  mark: FileMark | null;
  /**
   * The text as read (or written). Compared as it is: a string comparison is
   * a memory compare, where a hash of a long document would hold up its open
   * and every save by tens of milliseconds.
   */
  text: string;
}

export type DiskCheck =
  /** The file holds what the editor last read or wrote. */
  | { kind: "unchanged"; known: KnownVersion }
  /** Another program wrote the file since. */
  | { kind: "changed"; text: string; known: KnownVersion }
  /**
   * Another program wrote bytes that are not text (not UTF-8): no text can
   * hold them, so the file itself is what is kept.
   */
  | { kind: "unreadable" }
  /** The file the editor read or wrote is no longer there (removed or moved by another program). */
  | { kind: "gone" }
  /** Nothing can be told (no record, or the file's state cannot be read): the save goes ahead. */
  | { kind: "unknown" };

/** The file's state, or null when it cannot be read or the answer has the wrong shape. */
export async function readMark(path: string): Promise<FileMark | null> {
  try {
    const state: unknown = await stat(path);
    if (typeof state !== "object" || state === null) return null;
    const { isFile, size, mtime, ino } = state as Record<string, unknown>;
    if (isFile !== true || typeof size !== "number" || typeof mtime !== "string" || typeof ino !== "string") {
      return null;
    }
    return { size, mtime, ino };
  } catch {
    return null;
  }
}

/** Nothing at all is at the path (an answer that cannot be had says nothing). */
async function isGone(path: string): Promise<boolean> {
  try {
    return (await exists(path)) === false;
  } catch {
    return false;
  }
}

function sameMark(a: FileMark, b: FileMark): boolean {
  return a.size === b.size && a.mtime === b.mtime && a.ino === b.ino;
}

/**
 * Compares the file with the version last read or written. The state comes
 * first; only when it differs are the bytes read and compared, so a
 * file that was merely touched or moved counts as unchanged. Rejects when the
 * state changed but the file cannot be read.
 */
export async function checkDisk(path: string, known: KnownVersion | null): Promise<DiskCheck> {
  if (!known) return { kind: "unknown" };
  const mark = await readMark(path);
  if (mark === null) return known.mark !== null && (await isGone(path)) ? { kind: "gone" } : { kind: "unknown" };
  if (known.mark && sameMark(mark, known.mark)) return { kind: "unchanged", known };
  // The file changed in some way; one that cannot be read now is not written
  // over: the read's failure fails the save, which is tried again.
  let text: unknown;
  try {
    text = await readDocumentText(path);
  } catch (error) {
    if (error instanceof InvalidDocumentError && error.message === INVALID_DOCUMENT_KEYS.not_utf8) {
      return { kind: "unreadable" };
    }
    throw error;
  }
  if (typeof text !== "string") return { kind: "unknown" };
  if (text === known.text) return { kind: "unchanged", known: { mark, text } };
  return { kind: "changed", text, known: { mark, text } };
}

/** The longest file name most file systems take, in bytes. */
const NAME_MAX_BYTES = 255;

const utf8 = new TextEncoder();

function pad(n: number): string {
  return String(n).padStart(2, "0");
}

/**
 * "<name> (changed elsewhere YYYY-MM-DD HH-MM-SS).<ext>" in local time, with
 * " 2", " 3", … before the extension for the `n`-th try; the name part is
 * shortened (by whole characters) so the whole name fits in 255 bytes.
 */
export function keptCopyName(baseName: string, when: Date, n = 1): string {
  const dot = baseName.lastIndexOf(".");
  const stem = dot > 0 ? baseName.slice(0, dot) : baseName;
  const extension = dot > 0 ? baseName.slice(dot) : "";
  const stamp =
    `${when.getFullYear()}-${pad(when.getMonth() + 1)}-${pad(when.getDate())} ` +
    `${pad(when.getHours())}-${pad(when.getMinutes())}-${pad(when.getSeconds())}`;
  const tail = ` (changed elsewhere ${stamp})${n > 1 ? ` ${n}` : ""}${extension}`;
  const room = NAME_MAX_BYTES - utf8.encode(tail).length;
  const characters = [...stem];
  while (characters.length > 0 && utf8.encode(characters.join("")).length > room) characters.pop();
  return characters.join("") + tail;
}

/**
 * Moves the file another program left in `path` to a free kept-copy name
 * beside it, as it is (every byte, its mode and owner), and answers that name.
 * The path is free afterwards, for the editor's version.
 */
export async function moveOtherVersionAside(path: string, when = new Date()): Promise<string> {
  const folder = splitPath(path).slice(0, -1);
  const base = getBaseName(path);
  for (let n = 1; ; n++) {
    const name = keptCopyName(base, when, n);
    const target = await join(...folder, name);
    if (await exists(target)) continue;
    try {
      // Never onto an entry: a name taken meanwhile makes the next one be tried.
      await rename(path, target);
      return name;
    } catch (error) {
      if (await exists(target).catch(() => false)) continue;
      throw error;
    }
  }
}

/**
 * Writes `text`, the version another program left in `path`, beside it under
 * a free kept-copy name, and answers that name.
 */
export async function keepOtherVersion(path: string, text: string, when = new Date()): Promise<string> {
  const folder = splitPath(path).slice(0, -1);
  const base = getBaseName(path);
  for (let n = 1; ; n++) {
    const name = keptCopyName(base, when, n);
    const target = await join(...folder, name);
    if (await exists(target)) continue;
    await writeTextFile(target, text);
    return name;
  }
}
