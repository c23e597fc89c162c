/** Raised when an operation needs the workspace and none is chosen, and when the picker is closed. */
export class InvalidWorkspaceError extends Error {
  constructor() {
    super("services.files_service.errors.invalid_workspace");
    this.name = "InvalidWorkspaceError";
  }
}
