// Errors of the workspace operations. Each message is a translation key, so a
// caller shows it with `t(error.message)`.
import { errorText } from "@/lib/errors";

/** Raised when an operation needs the workspace and none is chosen, and when the picker is closed. */
export class InvalidWorkspaceError extends Error {
  constructor() {
    super("services.files_service.errors.invalid_workspace");
    this.name = "InvalidWorkspaceError";
  }
}

/** A path that leaves the workspace folder, or passes through a symbolic link on the way. */
export class OutsideWorkspaceError extends Error {
  readonly path: string;
  constructor(path: string) {
    super("services.files_service.errors.outside_workspace");
    this.name = "OutsideWorkspaceError";
    this.path = path;
  }
}

/** A rename or move whose target is taken; both entries stay as they were. */
export class NameTakenError extends Error {
  readonly path: string;
  constructor(path: string) {
    super("services.files_service.errors.name_taken");
    this.name = "NameTakenError";
    this.path = path;
  }
}

/** What the writer can do about a failed write: one translated reason per class. */
export const WRITE_FAILURE_KEYS = {
  no_space: "services.files_service.errors.write_failure.no_space",
  no_permission: "services.files_service.errors.write_failure.no_permission",
  read_only: "services.files_service.errors.write_failure.read_only",
  folder_gone: "services.files_service.errors.write_failure.folder_gone",
  other: "services.files_service.errors.write_failure.other",
} as const;

export type WriteFailureKey = (typeof WRITE_FAILURE_KEYS)[keyof typeof WRITE_FAILURE_KEYS];

// The shell's file-system failures end in "(os error N)", N the system's error number.
const BY_ERROR_NUMBER: Record<number, WriteFailureKey> = {
  1: WRITE_FAILURE_KEYS.no_permission, // EPERM (also a folder made immutable)
  13: WRITE_FAILURE_KEYS.no_permission, // EACCES
  28: WRITE_FAILURE_KEYS.no_space, // ENOSPC
  122: WRITE_FAILURE_KEYS.no_space, // EDQUOT
  30: WRITE_FAILURE_KEYS.read_only, // EROFS
  2: WRITE_FAILURE_KEYS.folder_gone, // ENOENT: a write makes the file, so its folder is missing
  20: WRITE_FAILURE_KEYS.folder_gone, // ENOTDIR: a folder on the way is a file now
};

/** The translation key of the reason a write (or the checks before it) failed. */
export function writeFailureKey(error: unknown): WriteFailureKey {
  const text = errorText(error);
  if (text.endsWith(": the file is read-only")) return WRITE_FAILURE_KEYS.read_only;
  const number = /\(os error (\d+)\)\s*$/.exec(text);
  return (number && BY_ERROR_NUMBER[Number(number[1])]) || WRITE_FAILURE_KEYS.other;
}
