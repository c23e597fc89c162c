// Errors of the workspace operations. Each message is a translation key, so a
// caller shows it with `t(error.message)`.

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
