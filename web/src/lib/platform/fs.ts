// File-system commands of the shell. Every path is checked natively against
// the window's file-system scope; a refusal rejects with "forbidden path: …".
import { invoke } from "@/lib/bridge";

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

/** The file's bytes come back base64-encoded and are decoded here as UTF-8. */
export async function readTextFile(path: string): Promise<string> {
  const base64 = await invoke<string>("plugin:fs|read_text_file", { path });
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new TextDecoder().decode(bytes);
}

export function writeTextFile(path: string, contents: string): Promise<void> {
  return invoke<void>("plugin:fs|write_text_file", { path, contents });
}

export function remove(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  return invoke<void>("plugin:fs|remove", { path, recursive: options.recursive ?? false });
}

/** Never replaces an existing entry at `newPath`. */
export function rename(oldPath: string, newPath: string): Promise<void> {
  return invoke<void>("plugin:fs|rename", { oldPath, newPath });
}
