// @vitest-environment node
// The front end's folders (its rooms) stand in an order: a module imports
// only from its own room and the rooms below it, never from one above (the
// frame composes the pages, a page uses the editor, the editor the file
// layer, and none of them reaches back up). Test files may import from any
// room; the test support (testing/, test-build/) is imported by tests and the
// test build only.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, posix, relative, sep } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

/** Highest first; "" is the files of src/ itself (main.tsx). */
const ORDER = [
  "",
  "test-build",
  "testing",
  "app",
  "editor-page",
  "sidebar",
  "pages",
  "auth",
  "chat",
  "loading",
  "updates",
  "ai",
  "editor",
  "workspace",
  "markdown",
  "session",
  "documents",
  "stores",
  "i18n",
  "components",
  "hooks",
  "lib",
];

/** Rooms whose modules may be imported by tests and the test build only. */
const TEST_SUPPORT = new Set(["test-build", "testing"]);

const SRC = join(__dirname, "..");

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) ? [relative(SRC, path).split(sep).join("/")] : [];
  });
}

const isTest = (file: string) => /\.test\.tsx?$/.test(file);

/** The room of a module given by its path below src/, without extension. */
function roomOf(module: string): string {
  const [first, ...rest] = module.split("/");
  if (rest.length > 0) return first;
  return ORDER.includes(first) && first !== "" ? first : "";
}

/** The modules of src/ that the file imports (statically, by re-export or dynamically), below src/. */
function importsOf(file: string, text = readFileSync(join(SRC, file), "utf8")): string[] {
  const { importedFiles } = ts.preProcessFile(text, true, true);
  return importedFiles.flatMap(({ fileName }) => {
    if (fileName.startsWith("@/")) return [fileName.slice(2)];
    if (fileName.startsWith(".")) return [posix.normalize(posix.join(dirname(file), fileName))];
    return [];
  });
}

/** The imports of the file that go to a room above its own, or to the test support from outside it. */
function upArrows(file: string, text?: string): { from: string; to: string }[] {
  const own = roomOf(file.replace(/\.tsx?$/, ""));
  const rank = ORDER.indexOf(own);
  return importsOf(file, text)
    .filter((module) => {
      const room = roomOf(module);
      if (TEST_SUPPORT.has(room)) return !isTest(file) && !TEST_SUPPORT.has(own) && own !== "";
      return !isTest(file) && ORDER.indexOf(room) < rank;
    })
    .map((to) => ({ from: file, to }));
}

const files = sourceFiles(SRC);

describe("the rooms of the front end", () => {
  it("that hold modules each have their place in the order", () => {
    const modules = files.filter((file) => !isTest(file));
    const rooms = new Set(modules.map((file) => roomOf(file.replace(/\.tsx?$/, ""))));
    expect([...rooms].filter((room) => !ORDER.includes(room))).toEqual([]);
  });

  it("import only from their own room and those below it", () => {
    const found = files.flatMap((file) => upArrows(file));
    const key = ({ from, to }: { from: string; to: string }) => `${from} → ${to}`;
    expect(found.map(key).sort()).toEqual([]);
  });

  it.each([
    ["workspace/files-service.ts", 'import { discardEditors } from "@/editor/registry";', ["editor/registry"]],
    ["pages/settings-page.tsx", 'import type { LayoutContext } from "../app/app-layout";', ["app/app-layout"]],
    ["editor/registry.ts", 'export { ROUTES } from "@/editor-page/editor-page";', ["editor-page/editor-page"]],
    ["ai/text-commands.ts", 'const page = await import("@/chat/chat-sheet");', ["chat/chat-sheet"]],
    ["lib/log.ts", 'import { useFakeNative } from "@/testing/fake-native";', ["testing/fake-native"]],
    ["markdown/parse.ts", '// import { x } from "@/app/render-app";\nimport { y } from "@/lib/log";', []],
    ["editor/registry.ts", 'import { readMark } from "@/workspace/disk-state";', []],
    ["workspace/files-service.test.ts", 'import { getOrCreateEditor } from "@/editor/registry";', []],
  ])("in %s, %j goes up to %j", (file, text, expected) => {
    expect(upArrows(file, text).map(({ to }) => to)).toEqual(expected);
  });
});
