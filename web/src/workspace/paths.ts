// Names, extensions and the pieces of a path. Paths are cut at both "/" and
// backslash, so names written on either platform read the same.

/** New documents are always JSON files. */
export const DOCUMENT_EXTENSION = "json";

/** Cuts a path at every "/" and backslash; empty parts stay. */
export function splitPath(path: string): string[] {
  return path.split(/[/\\]/);
}

/** The last part of the path; "" when the path ends in a separator. */
export function getBaseName(path: string): string {
  const parts = splitPath(path);
  return parts[parts.length - 1] ?? "";
}

/** The text after the base name's last ".", in lower case; "" when there is none or it is the first character. */
export function getExtension(path: string): string {
  const base = getBaseName(path);
  const dot = base.lastIndexOf(".");
  if (dot <= 0) return "";
  return base.slice(dot + 1).toLowerCase();
}

export function isMarkdownFile(path: string): boolean {
  const ext = getExtension(path);
  return ext === "md" || ext === "markdown";
}

export function isJsonFile(path: string): boolean {
  return getExtension(path) === "json";
}

/** A listed file is a document when its extension is one of these. */
export function isDocumentFile(path: string): boolean {
  return isJsonFile(path) || isMarkdownFile(path);
}

const DOCUMENT_SUFFIXES = [".json", ".md", ".markdown"];

/** The name less one final ".json", ".md" or ".markdown", matched in lower case only. */
export function nameWithoutExtension(name: string): string {
  for (const suffix of DOCUMENT_SUFFIXES) {
    if (name.endsWith(suffix)) return name.slice(0, -suffix.length);
  }
  return name;
}

/** The part of `name` that `nameWithoutExtension` leaves out ("" when nothing). */
export function documentSuffix(name: string): string {
  return name.slice(nameWithoutExtension(name).length);
}

/** False for a relative folder that names the workspace folder itself ("", "/", "./"). */
export function isSubfolderPath(relative_folder: string): boolean {
  const trimmed = relative_folder.trim();
  return !(trimmed === "" || trimmed === "/" || trimmed === "./");
}

/** The non-empty components of an absolute, joined path. */
function components(path: string): string[] {
  return splitPath(path).filter((part) => part !== "");
}

/**
 * The components of `path` below `folder` ([] for the folder itself), or null
 * when `path` lies elsewhere. Both must be joined (normalised) paths; the
 * comparison is by whole components, so "/ws2" is not inside "/ws".
 */
export function componentsBelow(path: string, folder: string): string[] | null {
  const inner = components(path);
  const outer = components(folder);
  if (inner.length < outer.length) return null;
  for (let i = 0; i < outer.length; i++) if (inner[i] !== outer[i]) return null;
  return inner.slice(outer.length);
}
