import { invoke } from "@/lib/bridge";

export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}
