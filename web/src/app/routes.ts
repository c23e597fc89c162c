// The routes as the sidebar imports them; they are defined in lib/routes.ts,
// below the pages and the frame that use them.
export { ROUTES, type EditorLocationState } from "@/lib/routes";
