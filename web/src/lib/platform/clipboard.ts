import { invoke } from "@/lib/bridge";

export function writeText(text: string): Promise<void> {
  return invoke<void>("plugin:clipboard-manager|write_text", { text });
}
