import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, useNavigate } from "react-router";
import { DndContext } from "@dnd-kit/core";
import { Editor, Node, Transforms, type Path } from "slate";
import { EDITOR_TO_ELEMENT } from "slate-dom";
import { Editable, Slate } from "slate-react";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";

vi.mock("@/lib/platform/fs", () => ({ readTextFile: vi.fn(), writeTextFile: vi.fn(async () => undefined) }));
vi.mock("@/lib/log", async (original) =>
  (await import("@/testing/log-mock")).quietLog(await original<typeof import("@/lib/log")>()),
);
vi.mock("sonner", () => ({ toast: { error: vi.fn() } }));
vi.mock("./ai-commands", async (original) => ({
  ...(await original<typeof import("./ai-commands")>()),
  replaceContentCommand: vi.fn(),
  replaceSelectedContentCommand: vi.fn(),
}));
vi.mock("@/editor/registry", async (original) => ({
  ...(await original<typeof import("@/editor/registry")>()),
  getOrCreateEditor: vi.fn(),
}));

import { toast } from "sonner";
import { TooltipProvider } from "@/components/ui/tooltip";
import { typographyH1, typographyH2, typographyH3 } from "@/components/ui/typography";
import { INVALID_DOCUMENT_KEYS, InvalidDocumentError } from "@/workspace/document-files";
import type { DocumentEditor, DocumentElement, ElementType } from "@/documents/types";
import { createEditorForFile } from "@/editor/factory";
import { getOrCreateEditor, useEditorsStore } from "@/editor/registry";
import { useNormalizerStore } from "@/stores/normalizer";
import { useSelectionStore } from "@/stores/selection";
import { replaceContentCommand, replaceSelectedContentCommand } from "./ai-commands";
import { CommandButtons } from "./command-buttons";
import { ContentBadgeBar, handleBadgeDrop } from "./content-badges";
import { setBadgeDropTarget } from "./badge-drop";
import { EditorElement } from "./editor-element";
import { EditorPage } from "./editor-page";
import { SelectionInput } from "./selection-input";
import { useRevisionsStore } from "@/ai/revisions";
import { NESTED_CHUNK_SIZE, TOP_LEVEL_CHUNK_SIZE } from "./editor-view";
import { DRAW_MARGIN, RELEASE_MARGIN } from "./visible-chunks";
import { installFakeObservers, type FakeObservers } from "@/testing/fake-observers";

const made: DocumentEditor[] = [];
function makeEditor(children: unknown[], path = "/ws/a.json"): DocumentEditor {
  const editor = createEditorForFile(path);
  editor.children = children as DocumentElement[];
  made.push(editor);
  return editor;
}
const p = (text: string, extra: Record<string, unknown> = {}) => ({ type: "p", ...extra, children: [{ text }] });
const li = (text: string) => ({ type: "li", children: [{ text }] });

function Surface({ editor, children }: { editor: DocumentEditor; children?: ReactNode }) {
  return (
    <TooltipProvider delayDuration={0}>
      <DndContext>
        <Slate editor={editor} initialValue={editor.children}>
          {children}
          <Editable data-testid="editable" renderElement={EditorElement} />
        </Slate>
      </DndContext>
    </TooltipProvider>
  );
}

beforeEach(() => {
  useRevisionsStore.getState().clearRevisions();
  useSelectionStore.getState().clearSelection();
  useNormalizerStore.getState().setNormalizer(null);
  vi.mocked(toast.error).mockClear();
});
afterEach(() => {
  cleanup();
  for (const editor of made.splice(0)) editor.unsubscribeSubscriptions();
});

describe("toolbar", () => {
  const TOGGLES = [
    "h1-button",
    "h2-button",
    "h3-button",
    "unordered-list-button",
    "ordered-list-button",
    "bold-button",
    "italic-button",
  ];
  const pressed = () => TOGGLES.filter((id) => screen.getByTestId(id).getAttribute("data-state") === "on");

  it("holds seven toggles, a separator and the thread button, in order", () => {
    const editor = makeEditor([p("x")]);
    render(
      <Surface editor={editor}>
        <CommandButtons editor={editor} />
      </Surface>,
    );
    const bar = screen.getByTestId("command-buttons");
    const ids = [...bar.children].map((c) => c.getAttribute("data-testid") ?? c.className);
    expect(ids).toEqual([...TOGGLES, "command-buttons-separator", "thread-normalizer-button"]);
    expect(screen.getByTestId("h1-button").textContent).toBe("H1");
    expect(screen.getByTestId("thread-normalizer-button").textContent).toBe("Thread mode");
  });

  it("shows pressed what the selection touches or sits in, and follows the selection as it moves", async () => {
    const editor = makeEditor([
      { type: "h1", children: [{ text: "Title" }] },
      p("body"),
      { type: "ul", children: [li("item")] },
      p("end", {}),
    ]);
    render(
      <Surface editor={editor}>
        <CommandButtons editor={editor} />
      </Surface>,
    );
    expect(pressed()).toEqual([]);
    const cases: Array<[string, () => void, string[]]> = [
      [
        "h1 and paragraph",
        () => Transforms.select(editor, { anchor: { path: [0, 0], offset: 1 }, focus: { path: [1, 0], offset: 2 } }),
        ["h1-button"],
      ],
      [
        "cursor in a list item",
        () => Transforms.select(editor, { path: [2, 0, 0], offset: 1 }),
        ["unordered-list-button"],
      ],
      [
        "bold text",
        () => {
          Transforms.select(editor, Editor.range(editor, [3]));
          Editor.addMark(editor, "bold", true);
        },
        ["bold-button"],
      ],
      ["no selection", () => Transforms.deselect(editor), []],
    ];
    for (const [name, move, expected] of cases) {
      await act(async () => move());
      expect(pressed(), name).toEqual(expected);
    }
  });

  it("runs the toggle's action on click and the thread button turns thread mode on and off", async () => {
    const editor = makeEditor([p("x")]);
    render(
      <Surface editor={editor}>
        <CommandButtons editor={editor} />
      </Surface>,
    );
    await act(async () => Transforms.select(editor, Editor.range(editor, [0])));
    await act(async () => fireEvent.click(screen.getByTestId("h2-button")));
    expect((editor.children[0] as DocumentElement).type).toBe("h2");
    expect(screen.getByTestId("h2-button").getAttribute("data-state")).toBe("on");
    const thread = screen.getByTestId("thread-normalizer-button");
    fireEvent.click(thread);
    expect(thread.classList.contains("selected")).toBe(true);
    expect(useNormalizerStore.getState().isThreadActive()).toBe(true);
    fireEvent.click(thread);
    expect(thread.classList.contains("selected")).toBe(false);
    expect(useNormalizerStore.getState().isThreadActive()).toBe(false);
  });
});

describe("selection prompt", () => {
  const doc = () => [p("hello"), p("world")];
  const type = (text: string) =>
    fireEvent.change(screen.getByPlaceholderText("Make it more natural ↵"), { target: { value: text } });
  const enter = () => fireEvent.keyDown(screen.getByPlaceholderText("Make it more natural ↵"), { key: "Enter" });
  beforeEach(() => {
    vi.mocked(replaceContentCommand).mockClear();
    vi.mocked(replaceSelectedContentCommand).mockClear();
  });

  it("does nothing without a stored selection, and keeps the typed text", () => {
    const editor = makeEditor(doc());
    render(
      <Surface editor={editor}>
        <SelectionInput editor={editor} />
      </Surface>,
    );
    expect(screen.getByTestId("selection-input").classList.contains("active")).toBe(false);
    type("shorter");
    enter();
    expect(replaceContentCommand).not.toHaveBeenCalled();
    expect(replaceSelectedContentCommand).not.toHaveBeenCalled();
    expect((screen.getByPlaceholderText("Make it more natural ↵") as HTMLInputElement).value).toBe("shorter");
  });

  it("rewrites the whole document when all of it is selected", () => {
    const editor = makeEditor(doc());
    render(
      <Surface editor={editor}>
        <SelectionInput editor={editor} />
      </Surface>,
    );
    act(() => {
      Transforms.select(editor, Editor.start(editor, []));
      Transforms.select(editor, { anchor: Editor.start(editor, []), focus: Editor.end(editor, []) });
    });
    expect(screen.getByTestId("selection-input").classList.contains("active")).toBe(true);
    type("more formal");
    enter();
    expect(replaceContentCommand).toHaveBeenCalledWith(editor, "more formal");
    expect(replaceSelectedContentCommand).not.toHaveBeenCalled();
    expect((screen.getByPlaceholderText("Make it more natural ↵") as HTMLInputElement).value).toBe("");
  });

  it("rewrites the stored part, with the prompt as typed, also an empty one", () => {
    const editor = makeEditor(doc());
    render(
      <Surface editor={editor}>
        <SelectionInput editor={editor} />
      </Surface>,
    );
    const range = { anchor: { path: [0, 0], offset: 1 }, focus: { path: [1, 0], offset: 2 } };
    act(() => {
      Transforms.select(editor, Editor.start(editor, []));
      Transforms.select(editor, range);
    });
    for (const prompt of ["  shorter ", ""]) {
      type(prompt);
      enter();
      expect(replaceSelectedContentCommand).toHaveBeenLastCalledWith(editor, range.anchor, range.focus, prompt);
    }
    expect(replaceContentCommand).not.toHaveBeenCalled();
  });

  it("hides for a selection stored in another document", () => {
    const editor = makeEditor(doc());
    render(
      <Surface editor={editor}>
        <SelectionInput editor={editor} />
      </Surface>,
    );
    act(() =>
      useSelectionStore
        .getState()
        .setSelection({ path: [0, 0], offset: 0 }, { path: [0, 0], offset: 4 }, "/ws/other.json"),
    );
    expect(screen.getByTestId("selection-input").classList.contains("active")).toBe(false);
  });
});

describe("element rendering", () => {
  const cases: Array<[string, Record<string, unknown>, string, string | null, boolean]> = [
    // type, element, css of the node carrying the attributes, its classes, data-uuid carried
    ["h1", { type: "h1", uuid: "u", children: [{ text: "t" }] }, "h1", typographyH1, true],
    ["h2", { type: "h2", uuid: "u", children: [{ text: "t" }] }, "h2", typographyH2, true],
    ["h3", { type: "h3", uuid: "u", children: [{ text: "t" }] }, "h3", typographyH3, true],
    ["p", p("t", { uuid: "u" }), "p", "leading-7 [&:not(:first-child)]:mt-1", true],
    ["ol", { type: "ol", uuid: "u", children: [li("t")] }, "ol", "list-decimal my-4", true],
    ["ul", { type: "ul", uuid: "u", children: [li("t")] }, "ul", "list-disc my-4", true],
    [
      "table",
      { type: "table", uuid: "u", children: [{ type: "tr", children: [{ type: "td", children: [{ text: "t" }] }] }] },
      "table",
      "w-full caption-bottom text-sm my-4",
      true,
    ],
    [
      "table-separator",
      { type: "table-separator", uuid: "u", children: [{ text: "" }] },
      "div",
      "border-t border-gray-300 my-2",
      true,
    ],
    ["h4", { type: "h4", uuid: "u", expires_in: 5, children: [{ text: "t" }] }, "div", null, false],
    ["h5", { type: "h5", uuid: "u", children: [{ text: "t" }] }, "div", null, false],
    ["container", { type: "container", uuid: "u", expires_in: 5, children: [p("t")] }, "div", null, false],
  ];
  it.each(cases)("%s", (_type, element, tag, classes, carriesUuid) => {
    const editor = makeEditor([element]);
    render(<Surface editor={editor} />);
    const root = screen.getByTestId("editable").firstElementChild as HTMLElement;
    const node = tag === "table" ? root.querySelector("table")! : root;
    expect(node.tagName.toLowerCase()).toBe(tag);
    expect(node.getAttribute("data-slate-node")).toBe("element");
    expect(node.getAttribute("class")).toBe(classes);
    expect(node.hasAttribute("data-uuid")).toBe(carriesUuid);
    if (carriesUuid) expect(node.getAttribute("data-uuid")).toBe("u");
  });

  it("gives rows and cells the kit's row and cell, and a list item its class", () => {
    const editor = makeEditor([
      {
        type: "table",
        children: [{ type: "tr", uuid: "r", children: [{ type: "td", uuid: "c", children: [{ text: "t" }] }] }],
      },
      { type: "ul", children: [{ type: "li", uuid: "l", children: [{ text: "i" }] }] },
    ]);
    render(<Surface editor={editor} />);
    expect(document.querySelector('tr[data-uuid="r"]')!.getAttribute("data-slot")).toBe("table-row");
    expect(document.querySelector('td[data-uuid="c"]')!.getAttribute("data-slot")).toBe("table-cell");
    expect(document.querySelector('li[data-uuid="l"]')!.getAttribute("class")).toBe("ml-4");
  });

  it("carries the class expires_in exactly while the element has a non-zero expires_in", () => {
    const editor = makeEditor([
      p("a", { uuid: "a", expires_in: 3000 }),
      p("b", { uuid: "b", expires_in: 0 }),
      p("c", { uuid: "c" }),
    ]);
    render(<Surface editor={editor} />);
    const expiring = ["a", "b", "c"].map((u) =>
      document.querySelector(`[data-uuid="${u}"]`)!.classList.contains("expires_in"),
    );
    expect(expiring).toEqual([true, false, false]);
  });

  it("keeps the separator's text in the page but hidden", () => {
    const editor = makeEditor([{ type: "table-separator", uuid: "s", children: [{ text: "" }] }]);
    render(<Surface editor={editor} />);
    const separator = document.querySelector('[data-uuid="s"]')!;
    expect(separator.querySelector("[data-slate-node='text']")).not.toBeNull();
    expect(separator.firstElementChild!.classList.contains("hidden")).toBe(true);
  });

  it("draws the badge's preview in the target alone, also among elements without uuid, and none in a separator", () => {
    const editor = makeEditor([
      p("same"),
      p("same"),
      { type: "h4", children: [{ text: "x" }] },
      { type: "table-separator", uuid: "s", children: [{ text: "" }] },
    ]);
    render(<Surface editor={editor} />);
    const blocks = () => [...screen.getByTestId("editable").children];
    const skeletons = () => blocks().map((b) => b.querySelectorAll('[data-slot="skeleton"]').length);
    const CASES: [number | null, ElementType | null, number[]][] = [
      [1, "p", [0, 3, 0, 0]],
      [0, "h1", [1, 0, 0, 0]],
      [2, "p", [0, 0, 3, 0]],
      [3, "p", [0, 0, 0, 0]],
      [null, null, [0, 0, 0, 0]],
    ];
    for (const [index, type, expected] of CASES) {
      act(() => setBadgeDropTarget(index === null ? null : (editor.children[index] as DocumentElement), type));
      expect(skeletons()).toEqual(expected);
    }
    // The paragraph skeleton follows the element's own text.
    act(() => setBadgeDropTarget(editor.children[1] as DocumentElement, "p"));
    const second = blocks()[1];
    expect(second.firstElementChild!.getAttribute("data-slate-node")).toBe("text");
    expect(second.lastElementChild!.className).toContain("flex flex-col gap-2");
    act(() => setBadgeDropTarget(null, null));
  });
});

describe("content badges", () => {
  it("lists the three badges in order with their labels", () => {
    render(
      <DndContext>
        <ContentBadgeBar />
      </DndContext>,
    );
    const labels = [...document.querySelectorAll('[data-slot="badge"]')].map((b) => b.textContent);
    expect(labels).toEqual(["Title with Hooking", "Title as Question?", "Short Paragraph"]);
  });

  it("places the star placeholder right after the target, inside a list for a list item", () => {
    const editor = makeEditor([p("one"), { type: "ul", children: [li("a"), li("b")] }, p("three")]);
    render(<Surface editor={editor} />);
    const drop = (path: Path, data: unknown) =>
      handleBadgeDrop(editor, {
        active: { data: { current: data } } as never,
        over: { data: { current: { element: Editor.node(editor, path)[0] } } } as never,
      });
    drop([1, 0], { instruction: "Write", node_type: "p", preview_text: "미리보기 text" });
    const list = editor.children[1] as DocumentElement;
    expect(list.children.map((n) => (n as DocumentElement).type)).toEqual(["li", "p", "li"]);
    expect(Editor.string(editor, [1, 1])).toBe("*".repeat(9));
    // No badge data, or no target: nothing happens.
    const before = JSON.stringify(editor.children);
    drop([0], { some: "thing" });
    handleBadgeDrop(editor, {
      active: { data: { current: { node_type: "h1", instruction: "x", preview_text: "y" } } } as never,
      over: null,
    });
    expect(JSON.stringify(editor.children)).toBe(before);
  });
});

describe("editor page", () => {
  function deferred<T>() {
    let resolve!: (v: T) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
    return { promise, resolve, reject };
  }
  let go: (path: string) => void = () => undefined;
  function Navigator() {
    const navigate = useNavigate();
    go = (file_path) => navigate("/editor", { state: { file_path } });
    return null;
  }
  const renderPage = () =>
    render(
      <MemoryRouter initialEntries={["/editor"]}>
        <TooltipProvider>
          <Navigator />
          <EditorPage />
        </TooltipProvider>
      </MemoryRouter>,
    );

  it("shows the no-file page, not a spinner, without a document", () => {
    renderPage();
    expect(document.querySelector(".editor-page .animate-spin")).toBeNull();
    expect(screen.getByText("No currently selected file")).toBeTruthy();
    expect(screen.queryByTestId("editable")).toBeNull();
    expect(getOrCreateEditor).not.toHaveBeenCalled();
  });

  it("shows the spinner while the document asked for loads", () => {
    vi.mocked(getOrCreateEditor).mockReturnValue(new Promise(() => undefined));
    renderPage();
    act(() => go("/ws/slow.json"));
    expect(document.querySelector(".editor-page .animate-spin")).not.toBeNull();
  });

  it("shows the document asked for last when an earlier load ends later", async () => {
    const a = deferred<DocumentEditor>();
    const b = deferred<DocumentEditor>();
    vi.mocked(getOrCreateEditor).mockImplementation((path) => (path === "/ws/a.json" ? a.promise : b.promise));
    renderPage();
    act(() => go("/ws/a.json"));
    act(() => go("/ws/b.json"));
    const editorB = makeEditor([p("document B")], "/ws/b.json");
    const editorA = makeEditor([p("document A")], "/ws/a.json");
    await act(async () => b.resolve(editorB));
    await waitFor(() => expect(screen.getByTestId("editable").textContent).toBe("document B"));
    await act(async () => a.resolve(editorA));
    expect(screen.getByTestId("editable").textContent).toBe("document B");
  });

  it("shows a document whose editor is kept in the drawing that asks for it, the controls around the text kept", () => {
    const editorA = makeEditor([p("document A")], "/ws/a.json");
    const editorB = makeEditor([p("document B"), p("second")], "/ws/b.json");
    useEditorsStore.setState({
      editors: new Map([
        ["/ws/a.json", editorA],
        ["/ws/b.json", editorB],
      ]),
    });
    onTestFinished(() => useEditorsStore.setState({ editors: new Map() }));
    // A load's answer never comes: what is shown comes from the kept editors alone.
    vi.mocked(getOrCreateEditor).mockReturnValue(new Promise(() => undefined));
    renderPage();
    act(() => go("/ws/a.json"));
    expect(document.querySelector(".editor-page > .animate-spin")).toBeNull();
    expect(screen.getByTestId("editable").textContent).toBe("document A");
    const buttons = screen.getByTestId("command-buttons");
    const text = screen.getByTestId("editable");
    act(() => go("/ws/b.json"));
    expect(screen.getByTestId("editable").textContent).toBe("document Bsecond");
    // The text is drawn anew for its editor; the toolbar is the one drawn before.
    expect(screen.getByTestId("editable")).not.toBe(text);
    expect(screen.getByTestId("command-buttons")).toBe(buttons);
    expect(screen.getAllByTestId("editable")).toHaveLength(1);
    expect(screen.getAllByTestId("selection-input")).toHaveLength(1);
  });

  it("shows a document opened again with the very nodes its editor holds, drawn before, and its undo history", async () => {
    const editorA = makeEditor([p("document A"), p("second")], "/ws/a.json");
    const editorB = makeEditor([p("document B")], "/ws/b.json");
    vi.mocked(getOrCreateEditor).mockImplementation(async (path) => (path === "/ws/a.json" ? editorA : editorB));
    renderPage();
    act(() => go("/ws/a.json"));
    await waitFor(() => expect(screen.getByTestId("editable").textContent).toBe("document Asecond"));
    act(() => Transforms.insertText(editorA, "!", { at: { path: [1, 0], offset: 6 } }));
    const held = editorA.children;
    const blocks = [...held];
    act(() => go("/ws/b.json"));
    await waitFor(() => expect(screen.getByTestId("editable").textContent).toBe("document B"));
    act(() => go("/ws/a.json"));
    await waitFor(() => expect(screen.getByTestId("editable").textContent).toBe("document Asecond!"));
    // Not copied: a copy would be new to the drawing, which would start over block by block.
    expect(editorA.children).toBe(held);
    editorA.children.forEach((block, i) => expect(block).toBe(blocks[i]));
    act(() => editorA.undo());
    await waitFor(() => expect(screen.getByTestId("editable").textContent).toBe("document Asecond"));
  });

  it("leaves a typed character to the input: the framework's key handling does not read the table around the caret", async () => {
    const row = (r: number) => ({ type: "tr", children: [{ type: "td", children: [{ text: `cell ${r}` }] }] });
    const editor = makeEditor([p("before"), { type: "table", children: [row(0), row(1), row(2)] }], "/ws/t.json");
    vi.mocked(getOrCreateEditor).mockResolvedValue(editor);
    renderPage();
    act(() => go("/ws/t.json"));
    await waitFor(() => expect(screen.getByTestId("editable").textContent).toContain("cell 2"));
    act(() => Transforms.select(editor, Editor.end(editor, [1, 1, 0, 0])));
    const reads = vi.spyOn(Node, "string");
    const table = editor.children[1];
    const tableRead = () => reads.mock.calls.some(([node]) => node === table);
    const editable = screen.getByTestId("editable");
    // The page lays nothing out here: the editable says it is editable, as the web view does.
    Object.defineProperty(editable, "isContentEditable", { get: () => true });
    for (const key of ["a", " ", "한"]) fireEvent.keyDown(editable, { key });
    expect(tableRead()).toBe(false);
    // A key the framework acts on still goes to it (and it reads the block for the text's direction).
    fireEvent.keyDown(editable, { key: "ArrowLeft" });
    expect(tableRead()).toBe(true);
  });

  it("reports a failed load with a toast and a message instead of spinning", async () => {
    vi.mocked(getOrCreateEditor).mockRejectedValue(new SyntaxError("Unexpected token"));
    renderPage();
    act(() => go("/ws/broken.json"));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("The document could not be opened."));
    expect(document.querySelector(".animate-spin")).toBeNull();
    expect(screen.getByText("The document could not be opened.")).toBeTruthy();
  });

  it("a file that is no document says why, and the document shown before goes", async () => {
    const shown = makeEditor([p("document A")], "/ws/a.json");
    vi.mocked(getOrCreateEditor).mockImplementation(async (path) => {
      if (path === "/ws/a.json") return shown;
      throw new InvalidDocumentError(INVALID_DOCUMENT_KEYS.not_utf8);
    });
    renderPage();
    act(() => go("/ws/a.json"));
    await waitFor(() => expect(screen.getByTestId("editable").textContent).toBe("document A"));
    act(() => go("/ws/latin1.md"));
    const text =
      "This document file cannot be opened: its text is not UTF-8. The file is left as it is; convert it to UTF-8 to edit it here.";
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(text));
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByTestId("editable")).toBeNull();
  });

  it("follows a badge dragged over the page: the preview in the block it overlaps most, the drop after it", async () => {
    // Boxes: the badge 100x20 at the top left, paragraph i at 100 + 40i, 40 high, 800 wide.
    const rect = (left: number, top: number, width: number, height: number) =>
      ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top }) as DOMRect;
    const boxes = vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      if (this.getAttribute("data-testid") === "editable") return rect(0, 100, 800, 200);
      if (this.classList.contains("cursor-pointer")) return rect(0, 0, 100, 20);
      const index = this.parentElement ? [...this.parentElement.children].indexOf(this) : -1;
      if (this.getAttribute("data-slate-node") === "element") return rect(0, 100 + 40 * index, 800, 40);
      return rect(0, 0, 0, 0);
    });
    try {
      const editor = makeEditor([p("zero"), p("one"), p("two"), p("three")], "/ws/d.json");
      vi.mocked(getOrCreateEditor).mockResolvedValue(editor);
      renderPage();
      act(() => go("/ws/d.json"));
      const badge = await waitFor(() => screen.getByText("Short Paragraph").closest(".cursor-pointer") as HTMLElement);
      const previews = () =>
        [...screen.getByTestId("editable").children].map((b) => b.querySelectorAll('[data-slot="skeleton"]').length);
      const key = (code: string) => act(() => void fireEvent.keyDown(badge, { code, key: code }));
      badge.focus();
      await key("Space");
      // The drag library listens for the moving keys from its next task on.
      await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
      // The keyboard moves the badge 25 px a step: 125 px down it overlaps paragraph 0 most, 175 px down paragraph 2.
      // One step at a time: the next step starts from where the badge is drawn.
      let steps = 0;
      const down = async (n: number) => {
        for (let i = 0; i < n; i++) {
          await key("ArrowDown");
          steps += 1;
          await waitFor(() => expect(badge.style.transform).toBe(`translate3d(0px, ${25 * steps}px, 0)`));
        }
      };
      await down(5);
      await waitFor(() => expect(previews()).toEqual([3, 0, 0, 0]));
      await down(2);
      await waitFor(() => expect(previews()).toEqual([0, 0, 3, 0]));
      await key("Space");
      await waitFor(() => expect(editor.children).toHaveLength(5));
      expect(Editor.string(editor, [3])).toMatch(/^\*+$/);
      expect(Editor.string(editor, [4])).toBe("three");
      expect(previews()).toEqual([0, 0, 0, 0, 0]);
    } finally {
      boxes.mockRestore();
    }
  });

  describe("a long document", () => {
    // Five chunks of blocks; the window shows the observers' say.
    const CHUNKS = 5;
    const blocks = CHUNKS * TOP_LEVEL_CHUNK_SIZE;
    let observers: FakeObservers;
    const windowHeight = window.innerHeight;
    const setWindowHeight = (height: number) =>
      Object.defineProperty(window, "innerHeight", { value: height, configurable: true, writable: true });
    beforeEach(() => {
      observers = installFakeObservers();
      // A window of three blocks: the first drawing reaches the first chunk only.
      setWindowHeight(100);
    });
    afterEach(() => {
      observers.restore();
      setWindowHeight(windowHeight);
    });

    async function open(
      children: unknown[] = Array.from({ length: blocks }, (_, i) => p(`block ${i}`, { uuid: `b${i}` })),
    ) {
      const editor = makeEditor(children, "/ws/long.json");
      vi.mocked(getOrCreateEditor).mockResolvedValue(editor);
      renderPage();
      act(() => go("/ws/long.json"));
      await waitFor(() => screen.getByTestId("editable"));
      // The document's end is drawn from the frame after the first drawing.
      await waitFor(() =>
        expect(screen.getByTestId("editable").lastElementChild!.hasAttribute("data-undrawn")).toBe(false),
      );
      return editor;
    }
    const chunks = () => [
      ...screen.getByTestId("editable").querySelectorAll<HTMLElement>(":scope > [data-slate-chunk]"),
    ];
    const drawn = () =>
      chunks()
        .map((c) => (c.hasAttribute("data-undrawn") ? "-" : "d"))
        .join("");
    const near = (i: number, yes: boolean) => act(() => observers.intersect(DRAW_MARGIN, chunks()[i]!, yes));
    const far = (i: number) => act(() => observers.intersect(RELEASE_MARGIN, chunks()[i]!, false));

    it("makes a long document's first drawing in slices, the page running between them, and shows it whole", async () => {
      const editor = makeEditor(
        Array.from({ length: 700 * TOP_LEVEL_CHUNK_SIZE }, (_, i) => p(`block ${i}`)),
        "/ws/longer.json",
      );
      const load = deferred<DocumentEditor>();
      vi.mocked(getOrCreateEditor).mockReturnValue(load.promise);
      renderPage();
      act(() => go("/ws/longer.json"));
      // From here the page's own scheduling, as in the web view, not the test's.
      const env = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
      const actEnvironment = env.IS_REACT_ACT_ENVIRONMENT;
      env.IS_REACT_ACT_ENVIRONMENT = false;
      try {
        load.resolve(editor);
        // Tasks of the page that ran between the load's end and the editable's appearance;
        // until then the spinner stays.
        let turns = 0;
        while (!screen.queryByTestId("editable") && turns < 100_000) {
          expect(document.querySelector(".editor-page > .animate-spin")).not.toBeNull();
          await new Promise((resolve) => setImmediate(resolve));
          turns++;
        }
        // Drawn in one task, it would let the page run at most twice: once before the drawing, once after.
        expect(turns).toBeGreaterThan(3);
        expect(document.querySelector(".editor-page > .animate-spin")).toBeNull();
        // Every block is in the page's length: drawn, or in a stand-in's estimate.
        const editable = screen.getByTestId("editable");
        const drawnBlocks = editable.querySelectorAll("[data-slate-chunk]:not([data-undrawn]) > p").length;
        const standing = chunks()
          .filter((c) => c.hasAttribute("data-undrawn"))
          .reduce((sum, c) => sum + parseInt(c.style.height, 10), 0);
        expect(drawnBlocks * 32 + standing).toBe(700 * TOP_LEVEL_CHUNK_SIZE * 32);
        expect(chunks()[0]!.firstElementChild!.textContent).toBe("block 0");
      } finally {
        env.IS_REACT_ACT_ENVIRONMENT = actEnvironment;
      }
    });

    it("draws in its first drawing the chunks the window reaches by their estimated place, and the end of a document that is not long", async () => {
      // jsdom's window: 768 px, with a window's height of margin below it: 48 blocks of 32 px, the first four chunks
      // and the fifth's first block.
      setWindowHeight(768);
      for (const [count, first] of [
        [5, "ddddd"],
        [10, "ddddd----d"],
      ] as const) {
        const children = Array.from({ length: count * TOP_LEVEL_CHUNK_SIZE }, (_, i) => p(`block ${i}`));
        vi.mocked(getOrCreateEditor).mockResolvedValue(makeEditor(children, `/ws/${count}.json`));
        const page = renderPage();
        act(() => go(`/ws/${count}.json`));
        await waitFor(() => screen.getByTestId("editable"));
        // No report of the window's observers has come.
        expect(drawn()).toBe(first);
        page.unmount();
      }
    });

    it("draws the chunks near the window, the cursor's and the document's ends; the others keep their place", async () => {
      const editor = await open();
      // Both ends of the document (the end from the frame after the first drawing), in order, and empty
      // blocks of an estimated height between them.
      await waitFor(() => expect(drawn()).toBe("d---d"));
      expect(chunks()[0]!.firstElementChild!.textContent).toBe("block 0");
      expect(chunks()[4]!.lastElementChild!.textContent).toBe(`block ${blocks - 1}`);
      expect(chunks()[2]!.style.height).toBe(`${TOP_LEVEL_CHUNK_SIZE * 32}px`);
      expect(chunks()[2]!.textContent).toBe("");
      // Near the window: drawn; out of view but close: kept; far: let go, at the height it was drawn with.
      near(2, true);
      expect(drawn()).toBe("d-d-d");
      act(() => observers.resize(chunks()[2]!, { top: 900, height: 2345 }));
      near(2, false);
      expect(drawn()).toBe("d-d-d");
      far(2);
      expect(drawn()).toBe("d---d");
      expect(chunks()[2]!.style.height).toBe("2345px");
      // The cursor moved into a chunk that is not drawn draws it in the same rendering, and its ends stay drawn.
      await act(async () => Transforms.select(editor, { path: [3 * TOP_LEVEL_CHUNK_SIZE + 5, 0], offset: 2 }));
      expect(drawn()).toBe("d--dd");
      await act(async () =>
        Transforms.select(editor, {
          anchor: { path: [TOP_LEVEL_CHUNK_SIZE + 1, 0], offset: 0 },
          focus: { path: [3 * TOP_LEVEL_CHUNK_SIZE + 5, 0], offset: 2 },
        }),
      );
      expect(drawn()).toBe("dd-dd");
      await act(async () => Transforms.deselect(editor));
      expect(drawn()).toBe("d---d");
      // Blocks added later are drawn where they stand as well: the new last block is.
      await act(async () =>
        Transforms.insertNodes(editor, Array.from({ length: 150 }, (_, i) => p(`added ${i}`)) as DocumentElement[], {
          at: [blocks],
        }),
      );
      expect(screen.getByTestId("editable").lastElementChild!.lastElementChild!.textContent).toBe("added 149");
    });

    it("draws the chunk the cursor moves to also where the framework nests chunks in chunks", async () => {
      // More blocks than a chunk of chunks holds: the framework's chunks stand two deep.
      const count = TOP_LEVEL_CHUNK_SIZE * TOP_LEVEL_CHUNK_SIZE + 3 * TOP_LEVEL_CHUNK_SIZE;
      const editor = await open(Array.from({ length: count }, (_, i) => p(`block ${i}`)));
      const undrawn = () => chunks().filter((c) => c.hasAttribute("data-undrawn")).length;
      expect(chunks()).toHaveLength(count / TOP_LEVEL_CHUNK_SIZE);
      expect(undrawn()).toBe(chunks().length - 2);
      const far = 10 * TOP_LEVEL_CHUNK_SIZE + 7;
      await act(async () => Transforms.select(editor, { path: [far, 0], offset: 1 }));
      expect(chunks()[10]!.hasAttribute("data-undrawn")).toBe(false);
      expect(chunks()[10]!.textContent).toContain(`block ${far}`);
      await act(async () => Transforms.select(editor, { path: [1, 0], offset: 1 }));
      expect(chunks()[10]!.hasAttribute("data-undrawn")).toBe(true);
    });

    it("stands a far group of chunks in as one block until the window comes near it, then draws its chunks for good", async () => {
      // Four groups of chunks: the document's first, two between, and the last.
      setWindowHeight(768);
      const group = TOP_LEVEL_CHUNK_SIZE * TOP_LEVEL_CHUNK_SIZE;
      const count = 4 * group;
      const editor = await open(Array.from({ length: count }, (_, i) => p(`block ${i}`)));
      const chunkHeight = TOP_LEVEL_CHUNK_SIZE * 32;
      const shape = () =>
        chunks()
          .map((c) => (!c.hasAttribute("data-undrawn") ? "d" : parseInt(c.style.height, 10) > chunkHeight ? "G" : "-"))
          .join("");
      const chunkRun = (...drawnAt: number[]) =>
        Array.from({ length: TOP_LEVEL_CHUNK_SIZE }, (_, i) => (drawnAt.includes(i) ? "d" : "-")).join("");
      // The first drawing: the chunks that the window and its margin reach by their estimates, and the last.
      const start = [0, 1, 2, 3, 4];
      expect(shape()).toBe(chunkRun(...start) + "GG" + chunkRun(TOP_LEVEL_CHUNK_SIZE - 1));
      const second = chunks()[TOP_LEVEL_CHUNK_SIZE]!;
      expect(second.style.height).toBe(`${group * 32}px`);
      // The window comes near the second group, showing its eleventh chunk at the top (jsdom's window is 768 px
      // high, two chunks of 384): its chunks stand each for itself, at the same height in all, and those within a
      // window's height of the window are drawn with it, the eighth to the last.
      expect(chunkHeight).toBe(384);
      second.getBoundingClientRect = () => ({ top: -10 * chunkHeight }) as DOMRect;
      near(TOP_LEVEL_CHUNK_SIZE, true);
      const shown = [7, 8, 9, 10, 11];
      expect(shape()).toBe(chunkRun(...start) + chunkRun(...shown) + "G" + chunkRun(TOP_LEVEL_CHUNK_SIZE - 1));
      // Its chunks are drawn and let go as the window passes; the group does not stand in as one again.
      for (const i of shown) far(TOP_LEVEL_CHUNK_SIZE + i);
      act(() => observers.intersect(RELEASE_MARGIN, second, false));
      expect(shape()).toBe(chunkRun(...start) + chunkRun() + "G" + chunkRun(TOP_LEVEL_CHUNK_SIZE - 1));
      // The cursor moved into the third group draws its chunk at once.
      const far3 = 2 * group + 5 * TOP_LEVEL_CHUNK_SIZE + 2;
      await act(async () => Transforms.select(editor, { path: [far3, 0], offset: 1 }));
      expect(shape()).toBe(chunkRun(...start) + chunkRun() + chunkRun(5) + chunkRun(TOP_LEVEL_CHUNK_SIZE - 1));
      expect(chunks()[2 * TOP_LEVEL_CHUNK_SIZE + 5]!.textContent).toContain(`block ${far3}`);
      // And keeps its chunks once the cursor has left.
      await act(async () => Transforms.select(editor, { path: [1, 0], offset: 1 }));
      expect(shape()).toBe(chunkRun(...start) + chunkRun() + chunkRun() + chunkRun(TOP_LEVEL_CHUNK_SIZE - 1));
    });

    it("keeps a chunk that holds the page's own selection when it is far from the window", async () => {
      await open();
      near(1, true);
      const text = chunks()[1]!.querySelector("[data-slate-string]")!.firstChild!;
      document.getSelection()!.collapse(text, 1);
      far(1);
      expect(drawn()).toBe("dd--d");
      document.getSelection()!.removeAllRanges();
      far(1);
      expect(drawn()).toBe("d---d");
    });

    it("estimates the chunks never drawn from the first heights of those drawn, not from their edits", async () => {
      const editor = await open();
      const estimate = () => chunks()[1]!.style.height;
      // 40 px a block in the first chunk drawn.
      act(() => observers.resize(chunks()[0]!, { top: 0, height: TOP_LEVEL_CHUNK_SIZE * 40 }));
      expect(estimate()).toBe(`${TOP_LEVEL_CHUNK_SIZE * 40}px`);
      // Typed into, it grows by a line: the chunks never drawn stay as they stand.
      await act(async () => Transforms.insertText(editor, " more words", { at: Editor.end(editor, [3]) }));
      act(() => observers.resize(chunks()[0]!, { top: 0, height: TOP_LEVEL_CHUNK_SIZE * 40 + 28 }));
      expect(estimate()).toBe(`${TOP_LEVEL_CHUNK_SIZE * 40}px`);
      // A chunk drawn for the first time counts: 40 and 50 px a block, 45 on average.
      near(2, true);
      act(() => observers.resize(chunks()[2]!, { top: 0, height: TOP_LEVEL_CHUNK_SIZE * 50 }));
      expect(estimate()).toBe(`${TOP_LEVEL_CHUNK_SIZE * 45}px`);
      // Its own stand-in keeps its last height: the one drawn then.
      act(() => observers.resize(chunks()[2]!, { top: 0, height: TOP_LEVEL_CHUNK_SIZE * 50 + 28 }));
      far(2);
      expect(chunks()[2]!.style.height).toBe(`${TOP_LEVEL_CHUNK_SIZE * 50 + 28}px`);
      expect(estimate()).toBe(`${TOP_LEVEL_CHUNK_SIZE * 45}px`);
    });

    it("stands a chunk changed while not drawn in with an estimate again", async () => {
      const editor = await open();
      near(2, true);
      act(() => observers.resize(chunks()[2]!, { top: 900, height: 2345 }));
      far(2);
      expect(chunks()[2]!.style.height).toBe("2345px");
      await act(async () =>
        Transforms.insertText(editor, "longer now", { at: { path: [2 * TOP_LEVEL_CHUNK_SIZE + 3, 0], offset: 0 } }),
      );
      expect(chunks()[2]!.style.height).toBe(`${TOP_LEVEL_CHUNK_SIZE * 32}px`);
    });

    it("keeps what the window shows in place when a chunk above it changes height", async () => {
      await open();
      near(3, true);
      // The window shows a block of chunk 3 at its top.
      const shown = chunks()[3]!.querySelector("p")!;
      let shownTop = 100;
      shown.getBoundingClientRect = () => ({ top: shownTop }) as DOMRect;
      const hit = vi.fn(() => shown);
      const saved = document.elementFromPoint;
      document.elementFromPoint = hit;
      const scrollBy = vi.spyOn(window, "scrollBy").mockImplementation(() => undefined);
      try {
        // Each chunk's first height is taken as it is.
        for (const i of [1, 3, 4]) act(() => observers.resize(chunks()[i]!, { top: 0, height: 3200 }));
        const cases: Array<[string, number, number, number[]]> = [
          // what changed, the chunk, where the shown block then stands, the window's moves
          ["a chunk above grew", 1, 500, [400]],
          ["a chunk above shrank", 1, 20, [-80]],
          ["the chunk the window shows", 3, 300, []],
          ["a chunk below", 4, 100, []],
        ];
        for (const [what, i, top, moves] of cases) {
          scrollBy.mockClear();
          shownTop = top;
          act(() => observers.resize(chunks()[i]!, { top: 0, height: 3200 + top }));
          expect(
            scrollBy.mock.calls.map((c) => c[1]),
            what,
          ).toEqual(moves);
          // After the window moved, the block is back where it was.
          shownTop = 100;
          act(() => window.dispatchEvent(new Event("scroll")));
        }
      } finally {
        scrollBy.mockRestore();
        document.elementFromPoint = saved;
      }
    });

    it("copies and cuts a selection through chunks that are not drawn from the document", async () => {
      // The framework takes a clipboard event only from editable text, which jsdom does not tell.
      const editable = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "isContentEditable");
      Object.defineProperty(HTMLElement.prototype, "isContentEditable", {
        configurable: true,
        get(this: HTMLElement) {
          return (
            this.closest('[contenteditable="true"]') !== null && this.closest('[contenteditable="false"]') === null
          );
        },
      });
      onTestFinished(() => {
        if (editable) Object.defineProperty(HTMLElement.prototype, "isContentEditable", editable);
        else delete (HTMLElement.prototype as { isContentEditable?: boolean }).isContentEditable;
      });
      const editor = await open([
        { type: "h1", children: [{ text: "Title & <more>" }] },
        ...Array.from({ length: blocks - 2 }, (_, i) => p(`block ${i}`)),
        { type: "ul", children: [li("last"), { type: "li", children: [{ text: "bold", bold: true }] }] },
      ]);
      const clipboard = () => {
        const data = new Map<string, string>();
        return {
          data,
          setData: (type: string, value: string) => data.set(type, value),
          getData: (type: string) => data.get(type) ?? "",
          types: [],
        };
      };
      await act(async () =>
        Transforms.select(editor, { anchor: Editor.start(editor, []), focus: Editor.end(editor, []) }),
      );
      const copied = clipboard();
      const target = screen.getByTestId("editable").querySelector("[data-slate-string]")!;
      fireEvent.copy(target, { clipboardData: copied });
      const lines = copied.data.get("text/plain")!.split("\n");
      expect(lines).toHaveLength(blocks + 1);
      expect(lines.slice(0, 2)).toEqual(["Title & <more>", "block 0"]);
      expect(lines.slice(-3)).toEqual([`block ${blocks - 3}`, "last", "bold"]);
      const html = copied.data.get("text/html")!;
      expect(html.startsWith("<h1>Title &amp; &lt;more&gt;</h1><p>block 0</p>")).toBe(true);
      expect(html.endsWith("<ul><li>last</li><li><strong>bold</strong></li></ul>")).toBe(true);
      expect(copied.data.get("application/x-slate-fragment")).toBeTruthy();
      expect(editor.children).toHaveLength(blocks);
      // A cut removes what it copied.
      const cut = clipboard();
      fireEvent.cut(target, { clipboardData: cut });
      expect(cut.data.get("text/plain")).toBe(copied.data.get("text/plain"));
      expect(Editor.string(editor, [])).toBe("");
    });

    it("draws the rows of a long table in place, with no blocks of its own among them", async () => {
      const rows = 3 * NESTED_CHUNK_SIZE;
      await open([
        p("before"),
        {
          type: "table",
          children: Array.from({ length: rows }, (_, r) => ({
            type: "tr",
            children: [{ type: "td", children: [{ text: `cell ${r}` }] }],
          })),
        },
      ]);
      const body = document.querySelector("tbody")!;
      expect([...body.children].map((row) => row.tagName)).toEqual(Array(rows).fill("TR"));
      expect(body.lastElementChild!.textContent).toBe(`cell ${rows - 1}`);
    });
  });

  it("keeps the editable attached while the cursor hint moves from leaf to leaf", async () => {
    // The framework lets go of its editable (and of the selection change it
    // waits to take in) whenever its input handlers change.
    const editor = makeEditor([p("first paragraph"), p("second paragraph")], "/ws/hint.json");
    vi.mocked(getOrCreateEditor).mockResolvedValue(editor);
    renderPage();
    act(() => go("/ws/hint.json"));
    await waitFor(() => screen.getByTestId("editable"));
    const letGo = vi.spyOn(EDITOR_TO_ELEMENT, "delete");
    onTestFinished(() => letGo.mockRestore());
    await act(async () => Transforms.select(editor, Editor.end(editor, [0])));
    await act(async () => Transforms.select(editor, Editor.end(editor, [1])));
    const blocks = screen.getByTestId("editable").querySelectorAll('[data-slate-node="element"]');
    const hintIn = (index: number) => blocks[index]!.querySelector(".select-none.text-xs") !== null;
    expect([hintIn(0), hintIn(1)]).toEqual([false, true]);
    expect(letGo.mock.calls.filter(([key]) => key === editor).length).toBe(0);
  });

  it("shows the badge bar only with more than two top-level blocks", async () => {
    const editor = makeEditor([p("one"), p("two")], "/ws/c.json");
    vi.mocked(getOrCreateEditor).mockResolvedValue(editor);
    renderPage();
    act(() => go("/ws/c.json"));
    await waitFor(() => screen.getByTestId("editable"));
    expect(screen.queryByText("Short Paragraph")).toBeNull();
    await act(async () => Transforms.insertNodes(editor, p("three") as DocumentElement, { at: [2] }));
    expect(screen.getByText("Short Paragraph")).toBeTruthy();
  });

  it("draws a trigger at each leaf of a revised node once the revision arrives, and drops it with the revision", async () => {
    const editor = makeEditor(
      [p("keep"), { type: "p", uuid: "n1", children: [{ text: "bold", bold: true }, { text: " plain" }] }],
      "/ws/r.json",
    );
    vi.mocked(getOrCreateEditor).mockResolvedValue(editor);
    renderPage();
    act(() => go("/ws/r.json"));
    await waitFor(() => screen.getByTestId("editable"));
    const triggers = () => document.querySelectorAll('[data-slot="popover-trigger"]').length;
    expect(triggers()).toBe(0);
    const store = useRevisionsStore.getState();
    act(() => store.addRevision("other", "replace_text", { node_id: "n1", text: "x" }, "/ws/other.json"));
    expect(triggers()).toBe(0);
    act(() => store.addRevision("f1", "replace_text", { node_id: "n1", text: "x", comment: "c" }, "/ws/r.json"));
    expect(triggers()).toBe(2);
    act(() => store.removeRevision("f1"));
    expect(triggers()).toBe(0);
  });

  it("marks each revised leaf once, the leaf holding the cursor hint included, as the revisions arrive", async () => {
    const editor = makeEditor(
      [
        { type: "p", uuid: "q1", children: [{ text: "Ends here" }] },
        { type: "p", uuid: "r1", children: [{ text: "감사합니다" }] },
      ],
      "/ws/tip.json",
    );
    vi.mocked(getOrCreateEditor).mockResolvedValue(editor);
    renderPage();
    act(() => go("/ws/tip.json"));
    await waitFor(() => screen.getByTestId("editable"));
    // The cursor at the end of the first leaf puts the hint there.
    act(() => Transforms.select(editor, Editor.end(editor, [0])));
    await waitFor(() => expect(document.querySelectorAll('[contenteditable="false"].ml-2')).toHaveLength(1));
    const triggersIn = (block: number) =>
      document.querySelectorAll(`[data-uuid="${["q1", "r1"][block]}"] [data-slot="popover-trigger"]`).length;
    const store = useRevisionsStore.getState();
    act(() => store.addRevision("tq", "add_question", { node_id: "q1", question: "Why?" }, "/ws/tip.json"));
    expect([triggersIn(0), triggersIn(1)]).toEqual([1, 0]);
    act(() =>
      store.addRevision("tr", "replace_text", { node_id: "r1", text: "감사드립니다", comment: "" }, "/ws/tip.json"),
    );
    expect([triggersIn(0), triggersIn(1)]).toEqual([1, 1]);
    act(() => Transforms.select(editor, Editor.end(editor, [1])));
    await waitFor(() =>
      expect(document.querySelector('[data-uuid="r1"] [contenteditable="false"].ml-2')).not.toBeNull(),
    );
    expect([triggersIn(0), triggersIn(1)]).toEqual([1, 1]);
    act(() => store.removeRevision("tr"));
    expect([triggersIn(0), triggersIn(1)]).toEqual([1, 0]);
  });

  it("after the first of two replacements of a node is rejected, the second shows and its buttons act on it", async () => {
    const editor = makeEditor([{ type: "p", uuid: "n1", children: [{ text: "Hello world" }] }], "/ws/two.json");
    vi.mocked(getOrCreateEditor).mockResolvedValue(editor);
    renderPage();
    act(() => go("/ws/two.json"));
    await waitFor(() => screen.getByTestId("editable"));
    const store = useRevisionsStore.getState();
    act(() => {
      store.addRevision(
        "first",
        "replace_text",
        { node_id: "n1", text: "Hello there", comment: "one" },
        "/ws/two.json",
      );
      store.addRevision(
        "second",
        "replace_text",
        { node_id: "n1", text: "Goodbye world", comment: "two" },
        "/ws/two.json",
      );
    });
    const openAndPress = async (comment: string, icon: "x") => {
      const triggers = document.querySelectorAll('[data-slot="popover-trigger"]');
      expect(triggers).toHaveLength(1);
      fireEvent.click(triggers[0]);
      const label = await screen.findByText(comment);
      const added = [...document.querySelectorAll('[data-slot="popover-content"] [data-diff="added"]')].map(
        (e) => e.textContent,
      );
      fireEvent.click(label.parentElement!.querySelector(`.lucide-${icon}`)!);
      return added;
    };
    expect(await openAndPress("one", "x")).toEqual(["there"]);
    expect(useRevisionsStore.getState().revisions.map((r) => r.function_id)).toEqual(["second"]);
    // The popover of the rejected revision has closed; the next opens from its trigger.
    await waitFor(() => expect(document.querySelector('[data-slot="popover-content"]')).toBeNull());
    expect(await openAndPress("two", "x")).toEqual(["Goodbye"]);
    expect(useRevisionsStore.getState().revisions).toEqual([]);
    await waitFor(() => expect(document.querySelectorAll('[data-slot="popover-trigger"]')).toHaveLength(0));
    expect(Editor.string(editor, [])).toBe("Hello world");
  });

  it("marks a block of a later chunk of a long document as its revision arrives", async () => {
    const blocks = Array.from({ length: 2 * TOP_LEVEL_CHUNK_SIZE + 50 }, (_, i) => ({
      type: "p",
      uuid: `b${i}`,
      children: [{ text: `block ${i}` }],
    }));
    const editor = makeEditor(blocks, "/ws/long.json");
    vi.mocked(getOrCreateEditor).mockResolvedValue(editor);
    renderPage();
    act(() => go("/ws/long.json"));
    await waitFor(() => screen.getByTestId("editable"));
    const target = `b${2 * TOP_LEVEL_CHUNK_SIZE + 20}`;
    // A later chunk of a long document is drawn shortly after the first ones.
    await waitFor(() => expect(document.querySelector(`[data-uuid="${target}"]`)).not.toBeNull());
    const marked = () =>
      [...document.querySelectorAll('[data-slot="popover-trigger"]')].map((t) =>
        t.closest("[data-uuid]")?.getAttribute("data-uuid"),
      );
    act(() =>
      useRevisionsStore
        .getState()
        .addRevision("deep", "add_question", { node_id: target, question: "?" }, "/ws/long.json"),
    );
    expect(marked()).toEqual([target]);
    act(() =>
      useRevisionsStore
        .getState()
        .addRevision("near", "add_question", { node_id: "b3", question: "?" }, "/ws/long.json"),
    );
    expect(marked()).toEqual(["b3", target]);
  });
});
