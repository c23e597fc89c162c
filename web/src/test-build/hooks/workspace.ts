import { Transforms } from "slate";
import * as files from "@/workspace/files-service";
import { useOnboardingStore, useWorkspaceStore } from "@/workspace/store";
import { getOrCreateEditor, useEditorsStore } from "@/editor/registry";
import { i18n } from "@/i18n";
import { registerTestHook } from "../register";

registerTestHook("workspace", {
  files,
  useWorkspaceStore,
  useOnboardingStore,
  i18n,
  getOrCreateEditor,
  useEditorsStore,
  Transforms,
});
