// The paths of the interface and what the frame hands to the page it routes
// to: every page and the frame import them from here.
import { useOutletContext } from "react-router";

/** The seven paths of the interface; every navigation uses one of them. */
export const ROUTES = {
  HOME: "/",
  AUTH: "/auth",
  AUTH_RESET_PASSWORD: "/auth/reset_password",
  EDITOR: "/editor",
  SETTINGS: "/settings",
  WORKSPACE: "/workspace",
  NO_CURRENT_FILE: "/no_current_file",
} as const;

/** What the layout hands to whichever page is routed. */
export type LayoutContext = { isAuthenticated: boolean };

/** Navigation state of the editor route. */
export type EditorLocationState = { file_path: string };

export function useLayoutContext(): LayoutContext {
  return useOutletContext<LayoutContext>();
}
