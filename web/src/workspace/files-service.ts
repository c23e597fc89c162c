// Document and folder operations of the workspace, over the file-system,
// dialog and path plug-ins. Every path handed out is in the form the path
// join gives; every create, rename, move and delete is held inside the
// workspace folder, compared by whole path components.
import { toast } from "sonner";
import { EMPTY_DOCUMENT, ONBOARDING_DOCUMENT_EN, ONBOARDING_DOCUMENT_KO } from "@/documents/constants";
import { normalizeDocumentNodes } from "@/documents/nodes";
import type { DocumentNode } from "@/documents/types";
import { i18n } from "@/i18n";
import { open } from "@/lib/platform/dialog";
import {
  exists,
  lstatComponents,
  mkdir,
  readDirEntries,
  readTextFile,
  remove,
  rename,
  trash,
  writeTextFile,
} from "@/lib/platform/fs";
import { join } from "@/lib/platform/path";
import { parseMarkdown } from "@/markdown/parse";
import {
  changePaths,
  loadDocument,
  loadJsonDocument,
  loadMarkdownDocument,
  saveDocument,
  serializeJsonDocument,
  writeFile,
  type PathMapping,
} from "@/workspace/document-files";
import { announceDeleted, announceMoved } from "./entry-changes";
import { InvalidWorkspaceError, NameTakenError, OutsideWorkspaceError, writeFailureKey } from "./errors";
import {
  DOCUMENT_EXTENSION,
  componentsBelow,
  getBaseName,
  isDocumentFile,
  isSubfolderPath,
  nameWithoutExtension,
  splitPath,
} from "./paths";
import { useOnboardingStore, useWorkspaceStore } from "./store";
import type { FileTreeEntry } from "./types";

export * from "./paths";
export { InvalidWorkspaceError, NameTakenError, OutsideWorkspaceError };
export type { FileTreeEntry };
export { loadDocument, loadJsonDocument, loadMarkdownDocument, saveDocument, writeFile };

// ---------------------------------------------------------------- paths

/** All parts of the path but the last, put together by the path join; "" when there are none. */
export async function getParentPath(path: string): Promise<string> {
  const parts = splitPath(path).slice(0, -1);
  if (parts.length === 0) return "";
  return join(...parts);
}

// ---------------------------------------------------------------- workspace

export function getWorkspacePath(): string {
  const path = useWorkspaceStore.getState().workspace_path;
  if (!path) throw new InvalidWorkspaceError();
  return path;
}

export function isOnboardingCompleted(): boolean {
  return useOnboardingStore.getState().is_onboarding_completed;
}

export function refreshFileTree(): void {
  useWorkspaceStore.getState().increaseVersion();
}

/** Shows the folder picker; the chosen folder becomes the workspace. */
export async function pickWorkspace(): Promise<string> {
  const folder = await open({ directory: true, multiple: false });
  if (typeof folder !== "string" || folder === "") throw new InvalidWorkspaceError();
  const store = useWorkspaceStore.getState();
  store.clearWorkspace();
  store.setWorkspacePath(folder);
  return folder;
}

// The join is lexical, so the workspace folder's joined form is kept for as
// long as the workspace stays the same folder.
let joinedRoot: { workspace: string; joined: string } | null = null;

/** The workspace folder in joined form, the form every path below it has. */
async function workspaceRoot(): Promise<string> {
  const workspace = getWorkspacePath();
  if (joinedRoot?.workspace === workspace) return joinedRoot.joined;
  const joined = await join(workspace);
  joinedRoot = { workspace, joined };
  return joined;
}

/**
 * Refuses `path` (joined form) unless it is the workspace folder (when
 * `allowRoot`) or lies below it, and unless every folder on the way down from
 * the workspace folder is a real folder rather than a symbolic link, which
 * could lead anywhere. With `followLast` the entry itself may not be a link
 * either (reads and writes follow it; rename and remove act on the link).
 * With `askLast` the entry itself is looked at too, in the same call, and the
 * answer says whether anything (a link included) is there.
 */
async function holdInside(
  path: string,
  options: { allowRoot: boolean; followLast: boolean; askLast?: boolean },
): Promise<boolean> {
  if (path.includes("\0")) throw new OutsideWorkspaceError(path);
  const root = await workspaceRoot();
  const below = componentsBelow(path, root);
  if (below === null || (below.length === 0 && !options.allowRoot)) throw new OutsideWorkspaceError(path);
  const checked = options.followLast ? below.length : below.length - 1;
  const asked = options.followLast || options.askLast ? below.length : checked;
  if (asked <= 0) return below.length === 0;
  // One call answers for every entry on the way, as each folder's listing would.
  const found: unknown = await lstatComponents(root, below.slice(0, asked));
  if (!Array.isArray(found) || found.length > asked) throw new OutsideWorkspaceError(path);
  for (let i = 0; i < found.length; i++) {
    const entry: unknown = found[i];
    if (typeof entry !== "object" || entry === null) throw new OutsideWorkspaceError(path);
    const { name, isSymlink } = entry as { name?: unknown; isSymlink?: unknown };
    if (name !== below[i] || typeof isSymlink !== "boolean") throw new OutsideWorkspaceError(path);
    if (i < checked && isSymlink) throw new OutsideWorkspaceError(path);
  }
  return found.length === below.length; // fewer: nothing exists from there down
}

/** The join of the workspace folder and relative parts, held to the workspace folder. */
export async function resolveWorkspacePath(...relative_parts: string[]): Promise<string> {
  const workspace = getWorkspacePath();
  const nul = relative_parts.find((part) => part.includes("\0"));
  if (nul !== undefined) throw new OutsideWorkspaceError(nul);
  const path = await join(workspace, ...relative_parts);
  await holdInside(path, { allowRoot: true, followLast: true });
  return path;
}

/** A document's full path with its "." and ".." resolved, held below the workspace folder. */
export async function confineDocumentPath(path: string): Promise<string> {
  if (path.includes("\0")) throw new OutsideWorkspaceError(path);
  const resolved = await join(path);
  await holdInside(resolved, { allowRoot: false, followLast: true });
  return resolved;
}

// ---------------------------------------------------------------- creating

// Creations run one after another: the choice of a free name and the first
// write act as one step.
let creations: Promise<unknown> = Promise.resolve();

function oneAtATime<T>(task: () => Promise<T>): Promise<T> {
  const run = creations.then(task, task);
  creations = run.catch(() => undefined);
  return run;
}

/** The first path of "<stem>.json", "<stem>_1.json", … in the folder at which nothing exists. */
export async function getUniqueFilePath(relative_folder: string, stem: string): Promise<string> {
  const workspace = getWorkspacePath();
  let candidate = await join(workspace, relative_folder, `${stem}.${DOCUMENT_EXTENSION}`);
  for (let n = 1; await exists(candidate); n++) {
    candidate = await join(workspace, relative_folder, `${stem}_${n}.${DOCUMENT_EXTENSION}`);
  }
  return candidate;
}

/**
 * Puts a new file with `text` at `path` unless something is there. The shell
 * writes it under its own short hidden temporary name beside it and gives it
 * the name only while that is still free, so a name taken meanwhile (by
 * another program) is left alone, any name the file system takes works, and
 * a crash leaves nothing in the tree. Answers false when the name was taken.
 */
async function placeNewFile(path: string, text: string): Promise<boolean> {
  try {
    await writeTextFile(path, text, { createNew: true });
    return true;
  } catch (error) {
    if (await exists(path).catch(() => false)) return false;
    throw error;
  }
}

async function createNewDocument(
  relative_folder: string,
  stem: string,
  nodes: readonly DocumentNode[],
): Promise<string> {
  // An empty part adds nothing to a join: the workspace folder itself is its kept joined form.
  const folder = relative_folder === "" ? await workspaceRoot() : await join(getWorkspacePath(), relative_folder);
  const there = await holdInside(folder, { allowRoot: true, followLast: true });
  if (isSubfolderPath(relative_folder) && !there) await mkdir(folder, { recursive: true });
  const text = serializeJsonDocument(nodes);
  // The first of "<stem>.json", "<stem>_1.json", … at which nothing exists:
  // one look at each name checks its way for links and tells whether it is taken.
  for (let n = 0; ; n++) {
    const name = n === 0 ? `${stem}.${DOCUMENT_EXTENSION}` : `${stem}_${n}.${DOCUMENT_EXTENSION}`;
    const path = await join(getWorkspacePath(), relative_folder, name);
    if (await holdInside(path, { allowRoot: false, followLast: false, askLast: true })) continue;
    if (await placeNewFile(path, text)) return path;
  }
}

/** A new empty document under the first free name in the folder (made when missing). */
export function createDocument(relative_folder: string, stem: string): Promise<string> {
  return oneAtATime(async () => {
    const path = await createNewDocument(relative_folder, stem, EMPTY_DOCUMENT);
    refreshFileTree();
    return path;
  });
}

/** untitled.json, untitled_1.json, … in the workspace folder itself. */
export function createUntitledDocument(): Promise<string> {
  return createDocument("", "untitled");
}

/** The sidebar's new file: an untitled document, holding the tutorial the first time. */
export function createUntitledFile(): Promise<string> {
  return oneAtATime(async () => {
    const first = !isOnboardingCompleted();
    const tutorial = i18n.language === "en" ? ONBOARDING_DOCUMENT_EN : ONBOARDING_DOCUMENT_KO;
    const path = await createNewDocument("", "untitled", first ? tutorial : EMPTY_DOCUMENT);
    refreshFileTree();
    if (first) useOnboardingStore.getState().completeOnboarding();
    refreshFileTree();
    return path;
  });
}

/** Parses Markdown and writes the nodes as JSON, whatever the path's extension. */
export async function writeDocumentFromMarkdown(path: string, markdown: string): Promise<DocumentNode[]> {
  await holdInside(await join(path), { allowRoot: false, followLast: true });
  const nodes = normalizeDocumentNodes(parseMarkdown(markdown));
  await writeFile(path, serializeJsonDocument(nodes));
  return nodes;
}

/** The raw text of a file given relative to the workspace. */
export async function readRelativeFile(relative_path: string): Promise<string> {
  return readTextFile(await resolveWorkspacePath(relative_path));
}

// ---------------------------------------------------------------- changing

/** Paths at or below `from` go to the same place below `to`. */
function movedFrom(from: string, to: string): PathMapping {
  const separator = to.includes("\\") && !to.includes("/") ? "\\" : "/";
  return (path) => {
    const rest = componentsBelow(path, from);
    return rest === null ? path : to + rest.map((part) => separator + part).join("");
  };
}

/** Paths at or below `gone` go nowhere. */
function deletedAt(gone: string): PathMapping {
  return (path) => (componentsBelow(path, gone) === null ? path : null);
}

async function moveEntry(oldPath: string, newPath: string): Promise<void> {
  // Both joins, then both checks, at once; a refusal of the old path comes first.
  const [from, to] = await Promise.all([join(oldPath), join(newPath)]);
  const held = await Promise.allSettled([
    holdInside(from, { allowRoot: false, followLast: false }),
    holdInside(to, { allowRoot: false, followLast: false }),
  ]);
  for (const check of held) if (check.status === "rejected") throw check.reason;
  await changePaths(async () => {
    try {
      await rename(from, to);
    } catch (error) {
      if (from !== to && (await exists(to).catch(() => false))) throw new NameTakenError(to);
      throw error;
    }
    // The open editors follow their documents; their next save goes to the new path.
    const mapping = movedFrom(from, to);
    if (from !== to) {
      announceMoved(from, to);
      followSelection(mapping);
    }
    return { result: undefined, mapping };
  });
}

/** Moves the entry; an entry at the new path is never replaced (the entry itself excepted). */
export async function renamePath(oldPath: string, newPath: string): Promise<void> {
  await moveEntry(oldPath, newPath);
  refreshFileTree();
}

/** The tree's selection goes where its document went (nowhere: no selection). */
function followSelection(mapping: PathMapping): void {
  const store = useWorkspaceStore.getState();
  const selected = store.selected_file_path;
  if (selected === "") return;
  const now = mapping(selected) ?? "";
  if (now !== selected) store.setSelectedFilePath(now);
}

/**
 * Puts the file, or the folder with everything below it, into the desktop's
 * trash (removed for good where its file system has none); no save recreates
 * any of it.
 */
export async function deletePath(path: string): Promise<void> {
  const target = await join(path);
  await holdInside(target, { allowRoot: false, followLast: false });
  await changePaths(async () => {
    if (!(await trash(target))) await remove(target, { recursive: true });
    const mapping = deletedAt(target);
    announceDeleted(target);
    followSelection(mapping);
    return { result: undefined, mapping };
  });
  refreshFileTree();
}

/** Moves the document into the folder "untitled" beside it (made when missing). */
export async function putToUntitledFolder(path: string): Promise<void> {
  const folder = await join(await getParentPath(path), "untitled");
  await holdInside(folder, { allowRoot: false, followLast: true });
  if (!(await exists(folder))) await mkdir(folder);
  await moveEntry(path, await join(folder, getBaseName(path)));
  refreshFileTree();
}

// ---------------------------------------------------------------- listing

const collator = new Intl.Collator();

/** The listing's order: folders first, then by name. */
export function compareEntries(a: FileTreeEntry, b: FileTreeEntry): number {
  if (a.isDirectory !== b.isDirectory) return a.isDirectory ? -1 : 1;
  return collator.compare(a.name, b.name);
}

/**
 * The folder's documents and folders, hidden entries left out, folders first,
 * recursively. One call per folder: the entries come with their joined paths.
 */
export async function readDirectoryTree(folder: string): Promise<FileTreeEntry[]> {
  const listed = await readDirEntries(folder);
  const entries: FileTreeEntry[] = [];
  // Documents are taken as listed; only folders wait (for their own listings).
  const folders: Promise<FileTreeEntry>[] = [];
  for (const entry of listed) {
    if (entry.name.startsWith(".")) continue;
    if (!entry.isDirectory && !isDocumentFile(entry.name)) continue;
    const { name, isDirectory, isFile, isSymlink } = entry;
    const unlisted = (error: unknown): FileTreeEntry => {
      console.error("Error processing entry " + name + ":", error);
      return { name, isDirectory, isFile, isSymlink };
    };
    const path = entry.path;
    if (typeof path !== "string" || path === "") entries.push(unlisted(new Error("the listing gave no path")));
    else if (isDirectory) {
      folders.push(
        readDirectoryTree(path).then(
          (children) => ({ name, isDirectory, isFile, isSymlink, path, children }),
          unlisted,
        ),
      );
    } else
      entries.push({ name, isDirectory, isFile, isSymlink, path, name_without_extension: nameWithoutExtension(name) });
  }
  if (folders.length > 0) entries.push(...(await Promise.all(folders)));
  return entries.sort(compareEntries);
}

/** The workspace's tree, or null when it cannot be listed (no workspace: a toast as well). */
export async function listWorkspaceTree(): Promise<FileTreeEntry[] | null> {
  try {
    return await readDirectoryTree(getWorkspacePath());
  } catch (error) {
    if (error instanceof InvalidWorkspaceError) toast.error(i18n.t(error.message));
    console.error("[listWorkspaceTree]", error);
    return null;
  }
}

/** The text a failed file operation shows as its toast. */
export function describeFileError(error: unknown): string {
  if (
    error instanceof InvalidWorkspaceError ||
    error instanceof OutsideWorkspaceError ||
    error instanceof NameTakenError
  ) {
    return i18n.t(error.message);
  }
  // The system's own text is on the console (the callers write it there).
  return i18n.t("services.files_service.errors.change_failed", { reason: i18n.t(writeFailureKey(error)) });
}
