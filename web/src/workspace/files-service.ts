// Document and folder operations of the workspace, over the file-system,
// dialog and path plug-ins.
import { open } from "@/lib/platform/dialog";
import { InvalidWorkspaceError } from "./errors";
import { useWorkspaceStore } from "./store";

export { InvalidWorkspaceError };

/** Shows the folder picker; the chosen folder becomes the workspace. */
export async function pickWorkspace(): Promise<string> {
  const folder = await open({ directory: true, multiple: false });
  if (typeof folder !== "string" || folder === "") throw new InvalidWorkspaceError();
  const store = useWorkspaceStore.getState();
  store.clearWorkspace();
  store.setWorkspacePath(folder);
  return folder;
}
