import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
// The platform's path join and a workspace without symbolic links, as the shell gives them.
vi.mock("@/lib/platform/path", () => ({
  join: async (...parts: string[]) => {
    const out: string[] = [];
    for (const segment of parts.join("/").split("/")) {
      if (segment === "" || segment === ".") continue;
      if (segment === "..") out.pop();
      else out.push(segment);
    }
    return "/" + out.join("/");
  },
}));
vi.mock("@/lib/platform/fs", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/lib/platform/fs")>()),
  lstatComponents: async () => [],
}));

import { Node } from "slate";
import { toast } from "sonner";
import type { DocumentEditor, DocumentElement } from "@/documents/types";
import { createEditorForFile } from "@/editor/factory";
import { useEditorsStore } from "@/editor/registry";
import { i18n } from "@/i18n";
import { useWorkspaceStore } from "@/workspace/store";
import { FakeNative } from "@/testing/fake-native";
import { executeFunctionCall } from "@/ai/function-calls";
import { QuestionPopover, ReplaceTextRevisionPopover, WordDiff, acceptRevision } from "./revision-popovers";
import { useRevisionsStore } from "@/ai/revisions";

const toastError = vi.mocked(toast.error);
let native: FakeNative;
const made: DocumentEditor[] = [];

function openEditor(path: string, text: string): DocumentEditor {
  const editor = createEditorForFile(path);
  editor.children = [{ type: "p", uuid: "n1", children: [{ text }] }] as DocumentElement[];
  made.push(editor);
  useEditorsStore.setState({ editors: new Map(useEditorsStore.getState().editors).set(path, editor) });
  return editor;
}
const parts = (root: ParentNode) =>
  [...root.querySelectorAll("[data-diff]")].map((el) => [el.getAttribute("data-diff"), el.textContent]);

beforeEach(async () => {
  native = new FakeNative().install();
  useWorkspaceStore.setState({ workspace_path: "/ws" });
  useRevisionsStore.getState().clearRevisions();
  toastError.mockReset();
  await i18n.changeLanguage("en");
});
afterEach(() => {
  cleanup();
  for (const editor of made.splice(0)) editor.unsubscribeSubscriptions();
  useEditorsStore.setState({ editors: new Map() });
  native.uninstall();
});

describe("word diff", () => {
  it.each([
    [
      "each Hangul syllable is a token",
      "감사합니다",
      "감사드립니다",
      [
        ["common", "감사"],
        ["removed", "합"],
        ["added", "드립"],
        ["common", "니다"],
      ],
    ],
    [
      "Latin words are tokens, blanks go with them",
      "Hello big world",
      "Hello small world",
      [
        ["common", "Hello "],
        ["removed", "big"],
        ["added", "small"],
        ["common", " world"],
      ],
    ],
    [
      "case matters",
      "Word",
      "word",
      [
        ["removed", "Word"],
        ["added", "word"],
      ],
    ],
    ["equal texts are one common part", "같은 글", "같은 글", [["common", "같은 글"]]],
  ])("%s", (_name, oldText, newText, expected) => {
    const { container } = render(<WordDiff oldText={oldText} newText={newText} />);
    expect(parts(container)).toEqual(expected);
  });

  it("draws added parts underlined in green and removed parts struck through in grey", () => {
    const { container } = render(<WordDiff oldText="a b" newText="a c" />);
    expect(container.querySelector('[data-diff="added"]')!.className).toContain("border-green-500");
    expect(container.querySelector('[data-diff="removed"]')!.className).toContain("line-through");
  });
});

describe("revision popovers", () => {
  it("opens the diff with the reason; accept changes only the revision's document and removes the mark", async () => {
    const a = openEditor("/ws/a.json", "감사합니다");
    const b = openEditor("/ws/b.json", "감사합니다");
    const store = useRevisionsStore.getState();
    const args = { node_id: "n1", text: "감사드립니다", comment: "more polite", file_path: "/ws/a.json" };
    store.addRevision("f1", "replace_text", args, "/ws/a.json");
    store.addRevision("f1", "replace_text", args, "/ws/a.json");
    render(
      <ReplaceTextRevisionPopover
        original_text="감사합니다"
        replacing_text="감사드립니다"
        comment="more polite"
        function_id="f1"
      />,
    );
    fireEvent.click(document.querySelector('[data-slot="popover-trigger"]')!);
    const content = await screen.findByText("more polite");
    const popover = content.closest('[data-slot="popover-content"]')!;
    expect(parts(popover)).toEqual([
      ["common", "감사"],
      ["removed", "합"],
      ["added", "드립"],
      ["common", "니다"],
    ]);
    fireEvent.click(popover.querySelector(".lucide-check")!);
    expect(useRevisionsStore.getState().revisions).toEqual([]);
    await waitFor(() => expect(Node.string(a)).toBe("감사드립니다"));
    expect(Node.string(b)).toBe("감사합니다");
    expect(toastError).not.toHaveBeenCalled();
  });

  it("reject drops the revision and leaves the text", async () => {
    const a = openEditor("/ws/a.json", "Hello");
    useRevisionsStore
      .getState()
      .addRevision("f1", "replace_text", { node_id: "n1", text: "Hi", file_path: "/ws/a.json" }, "/ws/a.json");
    render(<ReplaceTextRevisionPopover original_text="Hello" replacing_text="Hi" comment="shorter" function_id="f1" />);
    fireEvent.click(document.querySelector('[data-slot="popover-trigger"]')!);
    fireEvent.click((await screen.findByText("shorter")).parentElement!.querySelector(".lucide-x")!);
    expect(useRevisionsStore.getState().revisions).toEqual([]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(Node.string(a)).toBe("Hello");
  });

  it("shows the question text", async () => {
    render(<QuestionPopover question="Who reads this?" />);
    fireEvent.click(document.querySelector('[data-slot="popover-trigger"]')!);
    expect(await screen.findByText("Who reads this?")).not.toBeNull();
  });

  it.each([
    [
      "a path outside the workspace",
      "en",
      "/ws/../etc/a.json",
      "n1",
      "",
      "The suggested change could not be applied: ",
    ],
    ["no workspace folder", "en", "/ws/a.json", "n1", "none", "The suggested change could not be applied: "],
    [
      "a node that is gone",
      "en",
      "/ws/a.json",
      "gone",
      "",
      "The suggested change could not be applied: The text this suggestion was made for is no longer in the document.",
    ],
    [
      "a node that is gone",
      "ko",
      "/ws/a.json",
      "gone",
      "",
      "제안된 수정을 적용하지 못했습니다: 이 제안이 가리키던 텍스트가 더 이상 문서에 없습니다.",
    ],
  ])(
    "a failed accept with %s (%s) changes nothing, is logged and shown",
    async (_name, language, file_path, node_id, workspace, toastStart) => {
      await i18n.changeLanguage(language);
      const a = openEditor("/ws/a.json", "Hello");
      if (workspace === "none") useWorkspaceStore.setState({ workspace_path: "" });
      useRevisionsStore.getState().addRevision("f1", "replace_text", { node_id, text: "Hi", file_path }, "/ws/a.json");
      acceptRevision("f1");
      expect(useRevisionsStore.getState().revisions).toEqual([]);
      await waitFor(() => expect(toastError).toHaveBeenCalledTimes(1));
      // A text ending in ": " is the start of a toast that goes on with the reason.
      const shown = String(toastError.mock.calls[0][0]);
      if (toastStart.endsWith(": ")) expect(shown.length).toBeGreaterThan(toastStart.length);
      else expect(shown).toBe(toastStart);
      expect(shown.startsWith(toastStart)).toBe(true);
      expect(native.logs(5).some((line) => line.startsWith("[acceptRevision] error: "))).toBe(true);
      expect(Node.string(a)).toBe("Hello");
    },
  );

  it("accept of an unknown revision does nothing", () => {
    acceptRevision("missing");
    expect(native.commands()).toEqual([]);
  });
});

describe("executeFunctionCall", () => {
  it("add_question puts the question before the node; remove_text and add_content change nothing", async () => {
    const a = openEditor("/ws/a.json", "Hello");
    await executeFunctionCall("add_question", { node_id: "n1", question: "Why?", file_path: "/ws/a.json" }, "c1");
    expect(a.children.map((n) => Node.string(n))).toEqual(["Why?", "Hello"]);
    for (const name of ["remove_text", "add_content", "unknown"]) {
      await executeFunctionCall(
        name,
        { node_id: "n1", content: "x", position: "after", file_path: "/ws/a.json" },
        "c2",
      );
    }
    expect(a.children.map((n) => Node.string(n))).toEqual(["Why?", "Hello"]);
  });

  it("replace_text with an empty text leaves the node without text", async () => {
    const a = openEditor("/ws/a.json", "Hello");
    await executeFunctionCall("replace_text", { node_id: "n1", text: "", file_path: "/ws/./a.json" }, "c1");
    expect(Node.string(a)).toBe("");
  });
});
