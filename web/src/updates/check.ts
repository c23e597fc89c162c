// Update check and installation over the updater plug-in.
import { errorText } from "@/lib/errors";
import { getVersion } from "@/lib/platform/app";
import { relaunch } from "@/lib/platform/process";
import { check, downloadAndInstall, type UpdateRecord } from "@/lib/platform/updater";
import { logError, logInfo } from "@/lib/log";

export type { UpdateRecord };

export class FailedToCheckUpdate extends Error {
  constructor() {
    super("hooks.use_check_update.failed_to_check_update");
    this.name = "FailedToCheckUpdate";
  }
}

export class FailedToInstallUpdate extends Error {
  constructor() {
    super("hooks.use_check_update.failed_to_install");
    this.name = "FailedToInstallUpdate";
  }
}

/**
 * The restart waits because a document could not be saved; the page has
 * already said so, and a second try restarts.
 */
export class RestartHeld extends Error {
  constructor() {
    super("restart held");
    this.name = "RestartHeld";
  }
}

/** A check that has not answered by then counts as failed. */
export const CHECK_TIMEOUT_MS = 30_000;
/** An installation (download, verification, replacement) that has not answered by then counts as failed. */
export const INSTALL_TIMEOUT_MS = 10 * 60_000;
/** The event that receives the download's progress records; nothing listens to it. */
export const DOWNLOAD_PROGRESS_EVENT = "update-download-progress";

export class TimedOut extends Error {
  constructor(what: string, ms: number) {
    super(`${what} did not answer within ${ms} ms`);
    this.name = "TimedOut";
  }
}

/** Settles as `promise` does, or rejects with TimedOut after `ms`. */
export function withTimeout<T>(promise: Promise<T>, ms: number, what: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new TimedOut(what, ms)), ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

export function currentVersion(): Promise<string> {
  return getVersion();
}

/** The newer release, or null; throws FailedToCheckUpdate. */
export async function checkForUpdate(): Promise<UpdateRecord | null> {
  let update: UpdateRecord | null;
  try {
    update = await withTimeout(check(), CHECK_TIMEOUT_MS, "The update check");
  } catch (e) {
    void logError(`Failed to check for updates: ${errorText(e)}`);
    throw new FailedToCheckUpdate();
  }
  if (update) {
    void logInfo(`Update available! ${update.version} ${update.body ?? ""}`);
    return update;
  }
  void logInfo("No update available.");
  return null;
}

/** Downloads, verifies and installs the update, then restarts; throws FailedToInstallUpdate or RestartHeld. */
export async function installUpdate(update: UpdateRecord): Promise<void> {
  try {
    await withTimeout(downloadAndInstall(update.rid, DOWNLOAD_PROGRESS_EVENT), INSTALL_TIMEOUT_MS, "The installation");
    await relaunch();
  } catch (e) {
    if (String(e).startsWith("restart held")) throw new RestartHeld();
    void logError(`Update installation failed: ${errorText(e)}`);
    throw new FailedToInstallUpdate();
  }
}
