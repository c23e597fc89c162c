import * as fs from "node:fs";
import * as nodePath from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
vi.mock("./agent-service", () => ({ sendAgentMessage: vi.fn(async () => undefined) }));
vi.mock("./text-commands", async (original) => ({
  ...(await original<typeof import("./text-commands")>()),
  replaceContentCommand: vi.fn(),
}));

import { Node } from "slate";
import { toast } from "sonner";
import type { DocumentEditor } from "@/documents/types";
import { useEditorsStore } from "@/editor/registry";
import { i18n } from "@/i18n";
import { installDiskBridge, type DiskBridge } from "@/testing/disk-bridge";
import { InvalidWorkspaceError, OutsideWorkspaceError } from "@/workspace/errors";
import { useWorkspaceStore } from "@/workspace/store";
import { sendAgentMessage } from "./agent-service";
import { executeFunctionCall } from "./function-calls";
import { replaceContentCommand } from "./text-commands";

let disk: DiskBridge;
let ws: string;
const at = (...parts: string[]) => nodePath.join(ws, ...parts);
const put = (rel: string, text: string) => {
  fs.mkdirSync(nodePath.dirname(at(rel)), { recursive: true });
  fs.writeFileSync(at(rel), text);
};
const outputs = () => vi.mocked(sendAgentMessage).mock.calls.map(([item]) => item);
const lastOutput = () => (outputs().at(-1) as { output: string }).output;
/** Every path a file-system command was given. */
const touched = () =>
  disk.calls
    .filter((call) => call.cmd.startsWith("plugin:fs|"))
    .flatMap((call) => [call.args.path, call.args.oldPath, call.args.newPath])
    .filter((path): path is string => typeof path === "string");
const REFUSED = "Error reading file: OutsideWorkspaceError: the path lies outside the workspace folder";
const paragraph = (uuid: string, text: string) => ({ type: "p", uuid, children: [{ text }] });

beforeEach(async () => {
  disk = installDiskBridge();
  ws = nodePath.join(disk.base, "ws");
  fs.mkdirSync(ws);
  // Beside the workspace: a folder whose name starts like it, and one a link inside points to.
  fs.mkdirSync(nodePath.join(disk.base, "ws2"));
  fs.writeFileSync(nodePath.join(disk.base, "ws2", "a.json"), "CANARY ws2");
  fs.writeFileSync(nodePath.join(disk.base, "a.json"), "CANARY parent");
  fs.mkdirSync(nodePath.join(disk.base, "elsewhere"));
  fs.writeFileSync(nodePath.join(disk.base, "elsewhere", "a.json"), "CANARY link");
  fs.symlinkSync(nodePath.join(disk.base, "elsewhere"), at("link"));
  put("a.json", JSON.stringify([paragraph("n1", "inside")]));
  localStorage.clear();
  useWorkspaceStore.setState({ workspace_path: ws, selected_file_path: "", version: 0 });
  vi.mocked(sendAgentMessage).mockReset().mockResolvedValue(undefined);
  vi.mocked(replaceContentCommand).mockReset();
  vi.mocked(toast.error).mockReset();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  await i18n.changeLanguage("en");
});

afterEach(() => {
  for (const editor of useEditorsStore.getState().editors.values()) editor.unsubscribeSubscriptions();
  useEditorsStore.setState({ editors: new Map() });
  vi.restoreAllMocks();
  disk.dispose();
});

describe("paths from the agent are confined to the workspace", () => {
  const cases = [
    { path: "sub/../a.json", reads: "inside" },
    { path: "../a.json", refused: true },
    { path: "../ws2/a.json", refused: true },
    { path: "link/a.json", refused: true },
    { path: "link", refused: true },
    { path: "a\0.json", refused: true },
    // A full path is appended to the workspace folder like any other part.
    { path: "/etc/passwd", fails: true },
    { path: "", fails: true },
  ];

  it.each(cases)("read_file of $path", async ({ path, reads, refused, fails }) => {
    await executeFunctionCall("read_file", { file_path: path }, "call-1");
    expect(outputs()).toHaveLength(1);
    expect(outputs()[0]).toMatchObject({ call_id: "call-1", type: "function_call_output" });
    const output = lastOutput();
    if (reads) expect(output).toContain(reads);
    if (refused) {
      expect(output).toBe(REFUSED);
      expect(disk.calls.some((call) => call.cmd === "plugin:fs|read_text_file")).toBe(false);
    }
    if (fails) expect(output).toMatch(/^Error reading file: /);
    expect(output).not.toContain("CANARY");
    for (const touchedPath of touched()) expect(touchedPath === ws || touchedPath.startsWith(ws + "/")).toBe(true);
  });

  const documentCases = [
    { name: "sub/../a.json inside", path: () => at("sub", "..", "a.json"), changes: true },
    { name: "../a.json", path: () => at("..", "a.json") },
    { name: "/etc/passwd", path: () => "/etc/passwd" },
    { name: "ws2/a.json next to ws", path: () => nodePath.join(disk.base, "ws2", "a.json") },
    { name: "a link inside pointing out", path: () => at("link", "a.json") },
    { name: "NUL", path: () => at("a.json") + "\0" },
    { name: "the empty path", path: () => "" },
    { name: "the workspace folder itself", path: () => ws },
  ];

  it.each(documentCases)("replace_text and add_question with $name", async ({ path, changes }) => {
    const file_path = path();
    const replace = executeFunctionCall(
      "replace_text",
      { file_path, node_id: "n1", text: "CHANGED", comment: "c" },
      "f1",
    );
    const question = executeFunctionCall("add_question", { file_path, node_id: "n1", question: "ASKED?" }, "f2");
    if (changes) {
      await replace;
      await question;
      const editor = useEditorsStore.getState().editors.get(at("a.json")) as DocumentEditor;
      expect(editor.children.map((node) => Node.string(node))).toEqual(["ASKED?", "CHANGED"]);
    } else {
      await expect(replace).rejects.toBeInstanceOf(OutsideWorkspaceError);
      await expect(question).rejects.toBeInstanceOf(OutsideWorkspaceError);
      expect(useEditorsStore.getState().editors.size).toBe(0);
    }
    for (const canary of ["ws2/a.json", "a.json", "elsewhere/a.json"]) {
      expect(fs.readFileSync(nodePath.join(disk.base, canary), "utf8")).toMatch(/^CANARY/);
    }
    expect(outputs()).toEqual([]);
  });
});

describe("create_file", () => {
  it.each([
    { folder: "", expected: "plan.md.json" },
    { folder: "/", expected: "plan.md.json" },
    { folder: "./", expected: "plan.md.json" },
    { folder: "a/b", expected: "a/b/plan.md.json" },
  ])(
    "in the folder $folder makes $expected from the instruction and has it rewritten",
    async ({ folder, expected }) => {
      await executeFunctionCall(
        "create_file",
        { relative_folder_path: folder, file_name: "plan.md", instruction: "# Plan\n\nWrite a plan" },
        "f1",
      );
      const saved = JSON.parse(fs.readFileSync(at(expected), "utf8"));
      expect(saved.map((node: { type: string }) => node.type)).toEqual(["h1", "p"]);
      const [[editor, instruction]] = vi.mocked(replaceContentCommand).mock.calls;
      expect(editor.file_path).toBe(at(expected));
      expect(editor.children.map((node) => Node.string(node))).toEqual(["Plan", "Write a plan"]);
      expect(instruction).toBe("Rewrite the content of the file according to the instructions in content");
      expect(outputs()).toEqual([]);
    },
  );

  it("a second file of the same name gets _1; the Korean instruction follows the language", async () => {
    await i18n.changeLanguage("ko");
    const args = { relative_folder_path: "notes", file_name: "plan", instruction: "x" };
    await executeFunctionCall("create_file", args, "f1");
    await executeFunctionCall("create_file", args, "f2");
    expect(disk.scan(at("notes"))).toEqual(["plan.json", "plan_1.json"]);
    expect(vi.mocked(replaceContentCommand).mock.calls[1][1]).toBe(
      "작성된 파일의 내용을 지침에 맞게 다시 쓰고 저장합니다.",
    );
  });

  it.each([
    { name: "a folder outside", args: { relative_folder_path: "../out", file_name: "x" } },
    { name: "a name that climbs out", args: { relative_folder_path: "made", file_name: "../../x" } },
    { name: "a folder through a link", args: { relative_folder_path: "link", file_name: "x" } },
    { name: "a NUL in the name", args: { relative_folder_path: "made", file_name: "x\0" } },
  ])("refuses $name and makes nothing", async ({ args }) => {
    const before = disk.scan(disk.base);
    await expect(executeFunctionCall("create_file", { ...args, instruction: "x" }, "f1")).rejects.toBeInstanceOf(
      OutsideWorkspaceError,
    );
    expect(disk.scan(disk.base)).toEqual(before);
    expect(replaceContentCommand).not.toHaveBeenCalled();
  });
});

describe("without a workspace folder", () => {
  beforeEach(() => useWorkspaceStore.setState({ workspace_path: "" }));

  it("list_file_tree shows the toast and answers null; read_file answers the error", async () => {
    await executeFunctionCall("list_file_tree", {}, "c1");
    await executeFunctionCall("read_file", { file_path: "a.json" }, "c2");
    expect(outputs()).toEqual([
      { call_id: "c1", type: "function_call_output", output: "null" },
      {
        call_id: "c2",
        type: "function_call_output",
        output: "Error reading file: InvalidWorkspaceError: services.files_service.errors.invalid_workspace",
      },
    ]);
    expect(vi.mocked(toast.error).mock.calls.map(([text]) => text)).toEqual(["Please select a workspace."]);
  });

  it("create_file fails with the workspace error", async () => {
    await expect(
      executeFunctionCall("create_file", { relative_folder_path: "", file_name: "x", instruction: "y" }, "c1"),
    ).rejects.toBeInstanceOf(InvalidWorkspaceError);
  });
});

describe("list_file_tree", () => {
  it("sends the tree as JSON: folders first, documents only, links as they are", async () => {
    put("notes/b.md", "# b");
    put("notes/skip.txt", "x");
    put(".hidden.json", "[]");
    await executeFunctionCall("list_file_tree", {}, "c1");
    const tree = JSON.parse(lastOutput()) as { name: string; path: string; children?: { name: string }[] }[];
    expect(tree.map((entry) => entry.name)).toEqual(["notes", "a.json"]);
    expect(tree[0].children?.map((entry) => entry.name)).toEqual(["b.md"]);
    expect(tree[1]).toEqual({
      name: "a.json",
      isDirectory: false,
      isFile: true,
      isSymlink: false,
      path: at("a.json"),
      name_without_extension: "a",
    });
  });

  it("a failure to send the output reaches the caller", async () => {
    vi.mocked(sendAgentMessage).mockRejectedValue("429 Too Many Requests");
    await expect(executeFunctionCall("list_file_tree", {}, "c1")).rejects.toBe("429 Too Many Requests");
  });
});

describe("a document an AI action is writing into", () => {
  it.each([
    ["replace_text", { node_id: "n1", text: "replaced" }],
    ["add_question", { node_id: "n1", question: "why?" }],
  ])("%s is refused until the action has ended", async (name, args) => {
    const { getOrCreateEditor } = await import("@/editor/registry");
    const { claimChannel, releaseChannel } = await import("./stream-commands");
    const editor = await getOrCreateEditor(at("a.json"));
    const channel = `slate-tree-replacement-events:${editor.id}`;
    expect(claimChannel(channel, editor.id)).toBe(true);
    const call = { ...args, file_path: at("a.json") };
    await expect(executeFunctionCall(name, call, "r1")).rejects.toMatchObject({ name: "DocumentBusyError" });
    expect(editor.children.map((node) => Node.string(node))).toEqual(["inside"]);
    releaseChannel(channel);
    await executeFunctionCall(name, call, "r1");
    expect(editor.children.map((node) => Node.string(node))).not.toEqual(["inside"]);
  });
});
