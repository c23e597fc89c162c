// File-system commands of the shell. Every path is checked natively against
// the window's file-system scope; a refusal rejects with "forbidden path: …".
import { invoke } from "@/lib/bridge";
import { nextTask } from "@/lib/next-task";

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

/** A listed entry with its path: the join of the listed folder and its name, made natively. */
export interface ListedEntry extends DirEntry {
  path: string;
}

export function exists(path: string): Promise<boolean> {
  return invoke<boolean>("plugin:fs|exists", { path });
}

export function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  return invoke<void>("plugin:fs|mkdir", { path, recursive: options.recursive ?? false });
}

export function readDir(path: string): Promise<DirEntry[]> {
  return invoke<DirEntry[]>("plugin:fs|read_dir", { path });
}

/** The folder's direct entries, each with its joined path, in one call. */
export function readDirEntries(path: string): Promise<ListedEntry[]> {
  return invoke<ListedEntry[]>("plugin:fs|read_dir_entries", { path });
}

/**
 * What the listings of the folders on the way from `path` down through `names`
 * (single entry names) would say of those entries, in one call and without
 * reading any listing: it ends after the first link, which is never followed,
 * and before the first name that is not there. Each folder looked into is
 * checked against the scope like any other path.
 */
export function lstatComponents(path: string, names: readonly string[]): Promise<DirEntry[]> {
  return invoke<DirEntry[]>("plugin:fs|lstat_components", { path, names });
}

export interface ReadTextOptions {
  /**
   * Bytes that are not UTF-8 reject the read with the error this makes,
   * instead of being read as U+FFFD (which a later write would keep for good).
   */
  refuseInvalid?: () => Error;
}

/**
 * The file's bytes come back base64-encoded and are decoded here as UTF-8; a
 * leading byte-order mark is dropped.
 */
export async function readTextFile(path: string, options: ReadTextOptions = {}): Promise<string> {
  const base64 = await invoke<string>("plugin:fs|read_text_file", { path });
  try {
    return await textOfBase64(base64, options.refuseInvalid !== undefined);
  } catch (error) {
    if (options.refuseInvalid && error instanceof TypeError) throw options.refuseInvalid();
    throw error;
  }
}

/** The base64 characters of a file's bytes decoded in one task (a multiple of 4). */
export const DECODED_AT_ONCE_CHARS = 1 << 20;

/**
 * The UTF-8 text of a base64 text, U+FFFD for what does not decode (a
 * TypeError when `fatal`). A long one is decoded a piece per task, from the
 * task after the one it arrived in, so frames go on in between.
 */
export async function textOfBase64(base64: string, fatal: boolean, piece = DECODED_AT_ONCE_CHARS): Promise<string> {
  const decoder = new TextDecoder("utf-8", { fatal });
  if (base64.length <= piece) return decoder.decode(bytesOfBase64(base64));
  const parts: string[] = [];
  for (let at = 0; at < base64.length; at += piece) {
    await nextTask();
    parts.push(decoder.decode(bytesOfBase64(base64.slice(at, at + piece)), { stream: true }));
  }
  parts.push(decoder.decode());
  return parts.join("");
}

type WithBase64 = typeof Uint8Array & { fromBase64?: (text: string) => Uint8Array };

/** The bytes of a base64 text: by the engine's own decoder where it has one (a 1 MB file in a few ms), else by hand. */
function bytesOfBase64(base64: string): Uint8Array {
  const fromBase64 = (Uint8Array as WithBase64).fromBase64;
  if (typeof fromBase64 === "function") return fromBase64.call(Uint8Array, base64);
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export interface WriteTextOptions {
  /** Only a new file: the write fails when anything has the name by the time it ends. */
  createNew?: boolean;
}

/**
 * Writes the whole file anew. A read-only file is refused, and a symbolic
 * link is written through to its target.
 */
export function writeTextFile(path: string, contents: string, options: WriteTextOptions = {}): Promise<void> {
  if (options.createNew) return invoke<void>("plugin:fs|write_text_file", { path, contents, createNew: true });
  return invoke<void>("plugin:fs|write_text_file", { path, contents });
}

export function remove(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  return invoke<void>("plugin:fs|remove", { path, recursive: options.recursive ?? false });
}

/**
 * Moves the entry (a folder with everything in it) into the desktop's trash.
 * Answers false, having done nothing, where its file system has no trash.
 */
export async function trash(path: string): Promise<boolean> {
  return (await invoke<unknown>("plugin:fs|trash", { path })) === true;
}

/** Never replaces an existing entry at `newPath`. */
export function rename(oldPath: string, newPath: string): Promise<void> {
  return invoke<void>("plugin:fs|rename", { oldPath, newPath });
}

/** What a file is now (through a link to its end). `mtime` and `ino` are decimal texts. */
export interface FileState {
  isFile: boolean;
  isDirectory: boolean;
  size: number;
  mtime: string;
  ino: string;
}

export function stat(path: string): Promise<FileState> {
  return invoke<FileState>("plugin:fs|stat", { path });
}
