import * as clipboard from "@/lib/platform/clipboard";
import * as dialog from "@/lib/platform/dialog";
import * as fs from "@/lib/platform/fs";
import * as path from "@/lib/platform/path";
import * as process from "@/lib/platform/process";
import * as shell from "@/lib/platform/shell";
import { registerTestHook } from "../register";

registerTestHook("platform", { clipboard, dialog, fs, path, process, shell });
