import { invoke } from "@/lib/bridge";

/** Joins path segments the platform's way. */
export function join(...paths: string[]): Promise<string> {
  return invoke<string>("plugin:path|join", { paths });
}
