import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { i18n } from "@/i18n";
import { logWarn } from "@/lib/log";
import {
  checkForUpdate,
  currentVersion,
  FailedToCheckUpdate,
  FailedToInstallUpdate,
  RestartHeld,
  installUpdate,
  type UpdateRecord,
} from "./check";

export interface CheckUpdateState {
  current_version: string | null;
  is_checking: boolean;
  is_update_available: boolean;
  is_installing: boolean;
  startUpdate: () => Promise<void>;
}

/** Checks once per mounted instance; failures become toasts. */
export function useCheckUpdate(): CheckUpdateState {
  const [current_version, setCurrentVersion] = useState<string | null>(null);
  const [is_checking, setIsChecking] = useState(false);
  const [is_update_available, setIsUpdateAvailable] = useState(false);
  const [is_installing, setIsInstalling] = useState(false);
  const update = useRef<UpdateRecord | null>(null);
  const started = useRef(false);
  const installing = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void (async () => {
      setIsChecking(true);
      try {
        setCurrentVersion(await currentVersion());
        const found = await checkForUpdate();
        update.current = found;
        setIsUpdateAvailable(found !== null);
      } catch (e) {
        toast.error(
          i18n.t(e instanceof FailedToCheckUpdate ? e.message : "hooks.use_check_update.something_went_wrong"),
        );
      } finally {
        setIsChecking(false);
      }
    })();
  }, []);

  const startUpdate = useCallback(async () => {
    if (!update.current || installing.current) {
      void logWarn("[useCheckUpdate] No update info available or already installing.");
      return;
    }
    installing.current = true;
    setIsInstalling(true);
    try {
      await installUpdate(update.current);
    } catch (e) {
      if (e instanceof RestartHeld) return; // the unsaved document's message is already shown
      toast.error(
        i18n.t(e instanceof FailedToInstallUpdate ? e.message : "hooks.use_check_update.something_went_wrong"),
      );
    } finally {
      installing.current = false;
      setIsInstalling(false);
    }
  }, []);

  return { current_version, is_checking, is_update_available, is_installing, startUpdate };
}
