import { invoke } from "@/lib/bridge";

export interface UpdateRecord {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

export function check(): Promise<UpdateRecord | null> {
  return invoke<UpdateRecord | null>("plugin:updater|check", {});
}

/** `onEvent` names the event that receives the download's progress records. */
export function downloadAndInstall(rid: number, onEvent: string): Promise<void> {
  return invoke<void>("plugin:updater|download_and_install", { rid, onEvent });
}
