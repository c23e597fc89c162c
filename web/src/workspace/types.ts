/** One entry of the workspace listing. An entry whose processing failed carries only the first four fields. */
export interface FileTreeEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
  path?: string;
  /** Folders only. */
  children?: FileTreeEntry[];
  /** Files only. */
  name_without_extension?: string;
}
