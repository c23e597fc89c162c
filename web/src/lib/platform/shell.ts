import { invoke } from "@/lib/bridge";

/** Opens an http, https or mailto address in the system's default handler. */
export function openUrl(url: string): Promise<void> {
  return invoke<void>("plugin:shell|open", { path: url });
}
