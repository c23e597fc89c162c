import { Editor, Node, Transforms } from "slate";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

import { toast } from "sonner";
import { getMaskSystemPrompt, getRewriteNodeSystemPrompt } from "@/ai/catalogue";
import { useAiSettingsStore } from "@/ai/settings";
import type { DocumentEditor, DocumentElement, TextLeaf } from "@/documents/types";
import { setUuidsOnRead } from "@/editor/plugins/uuid";
import { i18n } from "@/i18n";
import { registerAccessTokenSource } from "./access-token";
import { FakeNative, useFakeNative } from "@/testing/fake-native";
import { useInlineMessagesStore } from "./inline-messages";
import {
  generateElementContentCommand,
  generate_element_content,
  placeholderElement,
  requestRewriteNode,
  rewriteCurrentTextNodeCommand,
} from "./rewrite-node";
import { SETTLE_FLUSH_MS } from "./stream-commands";

const toastError = vi.mocked(toast.error);
const fake = useFakeNative("/ws/doc.json");
let native: FakeNative;

const leaf = (text: string, uuid: string, marks: Record<string, unknown> = {}) => ({ text, uuid, ...marks });
const para = (uuid: string, ...children: object[]) => ({ type: "p", uuid, children });

const makeEditor = (children: unknown[]): DocumentEditor => fake.makeEditor(children);
const rewriteChannel = (editor: DocumentEditor) => `slate-rewrite-text-node-events:${editor.id}`;
const generateChannel = (editor: DocumentEditor) => `generate-element-content:${editor.id}`;
const stream = (channel: string, ...records: { event_type: string; delta?: string | null }[]) =>
  fake.stream(channel, ...records.map((record) => ({ delta: null, ...record })));
const leafAt = (editor: DocumentEditor, path: number[]) => Editor.node(editor, path)[0] as TextLeaf;
const messagesOf = (index = 0) => native.commands()[index].args.messages as { role: string; content: string }[];

beforeEach(async () => {
  native = fake.native;
  useInlineMessagesStore.setState({ messages: [] });
  useAiSettingsStore.setState({ selected_model: "model-x" });
  toastError.mockReset();
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
  await i18n.changeLanguage("en");
});

describe("rewriteCurrentTextNodeCommand", () => {
  it("rewrites only the bold run at the cursor, keeping its marks and uuid, with start and end in one batch", async () => {
    native.answers.set("rewrite_node", "hold");
    const editor = makeEditor([
      para("b1", leaf("plain ", "l1"), leaf("bold bit", "l2", { bold: true }), leaf(" tail", "l3")),
    ]);
    Transforms.select(editor, { path: [0, 1], offset: 2 });
    rewriteCurrentTextNodeCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    const [call] = native.commands();
    expect(call.cmd).toBe("rewrite_node");
    expect(call.args).toMatchObject({
      model: "model-x",
      accessToken: "token",
      listeningEventName: rewriteChannel(editor),
    });
    expect(messagesOf()).toEqual([
      { role: "system", content: getRewriteNodeSystemPrompt() },
      { role: "user", content: "bold bit" },
    ]);
    await stream(
      rewriteChannel(editor),
      { event_type: "start" },
      { event_type: "end", delta: " \n strong\n words \n" },
    );
    expect(leafAt(editor, [0, 1])).toEqual({ text: "strong\n words", uuid: "l2", bold: true, is_loading: false });
    expect(leafAt(editor, [0, 0]).text).toBe("plain ");
    expect(leafAt(editor, [0, 2]).text).toBe(" tail");
    expect(native.listenerCount(rewriteChannel(editor))).toBe(0);
    // No inline history is read or written.
    expect(useInlineMessagesStore.getState().messages).toEqual([]);
  });

  it("marks the leaf loading at start and keeps its text for an answer that is blank", async () => {
    native.answers.set("rewrite_node", "hold");
    const editor = makeEditor([para("b1", leaf("keep me", "l1"))]);
    Transforms.select(editor, { path: [0, 0], offset: 0 });
    rewriteCurrentTextNodeCommand(editor);
    await stream(rewriteChannel(editor), { event_type: "start" });
    expect(leafAt(editor, [0, 0]).is_loading).toBe(true);
    await stream(rewriteChannel(editor), { event_type: "end", delta: "  \n " });
    expect(leafAt(editor, [0, 0])).toEqual({ text: "keep me", uuid: "l1", is_loading: false });
  });

  it("rewrites the first leaf of a selection over several and sends an empty leaf's text too", async () => {
    const editor = makeEditor([
      para("b1", leaf("", "l0")),
      para("b2", leaf("one", "l1")),
      para("b3", leaf("two", "l2")),
    ]);
    Transforms.select(editor, { anchor: { path: [2, 0], offset: 2 }, focus: { path: [1, 0], offset: 1 } });
    rewriteCurrentTextNodeCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    expect(messagesOf(0)[1]).toEqual({ role: "user", content: "one" });
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    Transforms.select(editor, { path: [0, 0], offset: 0 });
    rewriteCurrentTextNodeCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    expect(messagesOf(1)[1]).toEqual({ role: "user", content: "" });
  });

  it("throws for no selection and sends nothing", async () => {
    const editor = makeEditor([para("b1", leaf("x", "l1"))]);
    expect(() => rewriteCurrentTextNodeCommand(editor)).toThrow("No text node at cursor");
    await vi.advanceTimersByTimeAsync(0);
    expect(native.commands()).toEqual([]);
  });

  it("rewrites an untouched leaf of a document as opened, by the uuid it got at opening", async () => {
    native.answers.set("rewrite_node", "hold");
    const editor = makeEditor(setUuidsOnRead([{ type: "p", children: [{ text: "as loaded" }] }]));
    const given = leafAt(editor, [0, 0]).uuid;
    expect(given).toMatch(/^[0-9a-f-]{36}$/);
    Transforms.select(editor, { path: [0, 0], offset: 0 });
    rewriteCurrentTextNodeCommand(editor);
    await stream(rewriteChannel(editor), { event_type: "start" }, { event_type: "end", delta: "rewritten" });
    expect(leafAt(editor, [0, 0])).toMatchObject({ text: "rewritten", uuid: given, is_loading: false });
  });

  it("refuses a leaf without a uuid and sends nothing", async () => {
    const editor = makeEditor([{ type: "p", children: [{ text: "no id" }] }]);
    Transforms.select(editor, { path: [0, 0], offset: 0 });
    expect(() => rewriteCurrentTextNodeCommand(editor)).toThrow("Text node has no UUID");
    await vi.advanceTimersByTimeAsync(0);
    expect(native.commands()).toEqual([]);
  });

  it("shows the translated toast when the leaf is gone, and an end in that batch still ends the subscription", async () => {
    native.answers.set("rewrite_node", "hold");
    const editor = makeEditor([para("b1", leaf("gone soon", "l1")), para("b2", leaf("stays", "l2"))]);
    Transforms.select(editor, { path: [0, 0], offset: 0 });
    rewriteCurrentTextNodeCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    Transforms.removeNodes(editor, { at: [0] });
    await i18n.changeLanguage("ko");
    await stream(rewriteChannel(editor), { event_type: "start" }, { event_type: "end", delta: "new" });
    expect(toastError).toHaveBeenCalledWith("다시 쓰던 텍스트를 찾을 수 없습니다.");
    expect(native.listenerCount(rewriteChannel(editor))).toBe(0);
    expect(leafAt(editor, [0, 0]).text).toBe("stays");
  });
});

describe("requestRewriteNode", () => {
  it.each([
    { failure: "429 Too Many Requests", toasts: ["Too many requests, please try again later or upgrade your plan."] },
    {
      failure: "500 Internal Server Error",
      toasts: ["The AI request failed: the AI service failed (500 Internal Server Error)"],
    },
  ])("after a rejected call ($failure) ends the subscription and leaves the text", async ({ failure, toasts }) => {
    native.answers.set("rewrite_node", { reject: failure });
    const editor = makeEditor([para("b1", leaf("text", "l1"))]);
    await expect(requestRewriteNode(editor, "text", "l1")).resolves.toBe("failed");
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(toastError.mock.calls.map(([text]) => text)).toEqual(toasts);
    expect(native.logs(5)).toContain(`[rewrite_node] error: ${JSON.stringify(failure)}`);
    expect(native.listenerCount(rewriteChannel(editor))).toBe(0);
    expect(leafAt(editor, [0, 0]).text).toBe("text");
  });

  it("with no access token sends nothing and shows the failure once", async () => {
    registerAccessTokenSource(async () => null);
    const editor = makeEditor([para("b1", leaf("text", "l1"))]);
    await expect(requestRewriteNode(editor, "text", "l1")).resolves.toBe("failed");
    expect(native.commands()).toEqual([]);
    expect(toastError.mock.calls.map(([text]) => text)).toEqual(["The AI request failed: you are not signed in"]);
  });

  it("clears the loading flag when the call answers and no end came", async () => {
    native.answers.set("rewrite_node", "hold");
    const editor = makeEditor([para("b1", leaf("text", "l1"))]);
    void requestRewriteNode(editor, "text", "l1");
    await stream(rewriteChannel(editor), { event_type: "start" });
    expect(leafAt(editor, [0, 0]).is_loading).toBe(true);
    native.held.shift()!.resolve(null);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(leafAt(editor, [0, 0]).is_loading).toBe(false);
    expect(native.listenerCount(rewriteChannel(editor))).toBe(0);
  });

  it("refuses a second rewrite on the same document while one runs, so each answer reaches its own leaf", async () => {
    native.answers.set("rewrite_node", "hold");
    const editor = makeEditor([para("b1", leaf("first", "l1")), para("b2", leaf("second", "l2"))]);
    void requestRewriteNode(editor, "first", "l1");
    await expect(requestRewriteNode(editor, "second", "l2")).resolves.toBe("failed");
    expect(toastError).toHaveBeenCalledWith("A request is already in progress. Please wait until it finishes.");
    await stream(rewriteChannel(editor), { event_type: "start" }, { event_type: "end", delta: "FIRST" });
    expect([leafAt(editor, [0, 0]).text, leafAt(editor, [1, 0]).text]).toEqual(["FIRST", "second"]);
  });
});

describe("generateElementContentCommand", () => {
  const preview = "Eighteen chars …ok"; // 18 UTF-16 code units

  it("inserts the placeholder after the dropped-on block, sends the document with it, and fills it at end", async () => {
    expect(preview.length).toBe(18);
    native.answers.set("rewrite_node", "hold");
    const editor = makeEditor([para("b1", leaf("Top", "l1")), para("b2", leaf("Below", "l2"))]);
    generateElementContentCommand(editor, "Write a hooking title", preview, [0], "h1");
    const placeholder = editor.children[1] as DocumentElement;
    expect(placeholder.type).toBe("h1");
    expect(placeholder.uuid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect((placeholder.children[0] as TextLeaf).text).toBe("*".repeat(18));
    await vi.advanceTimersByTimeAsync(0);
    const [call] = native.commands();
    expect(call.args).toMatchObject({
      model: "model-x",
      accessToken: "token",
      listeningEventName: generateChannel(editor),
    });
    const messages = messagesOf();
    expect(messages.map((m) => m.role)).toEqual(["system", "user", "user"]);
    expect(messages[0].content).toBe(getMaskSystemPrompt(preview));
    expect(messages[1].content.split("\n")).toContain(`# ${"*".repeat(18)}`);
    expect(messages[1].content.indexOf("Top")).toBeLessThan(messages[1].content.indexOf("# *"));
    expect(messages[1].content.indexOf("# *")).toBeLessThan(messages[1].content.indexOf("Below"));
    expect(messages[2].content).toBe("Write a hooking title");
    await stream(generateChannel(editor), { event_type: "start" });
    expect(placeholder.uuid && (editor.children[1] as DocumentElement).is_loading).toBe(true);
    await stream(generateChannel(editor), { event_type: "end", delta: "\n A **bold** hook \n" });
    expect(editor.children[1]).toMatchObject({
      type: "h1",
      is_loading: false,
      children: [{ text: "A **bold** hook" }],
    });
    expect(native.listenerCount(generateChannel(editor))).toBe(0);
  });

  it("puts the new element inside the same parent as the block dropped on", () => {
    const editor = makeEditor([
      { type: "ul", uuid: "u", children: [{ type: "li", uuid: "i1", children: [para("b1", leaf("a", "l1"))] }] },
    ]);
    generateElementContentCommand(editor, "Write", "abc", [0, 0, 0], "p");
    expect((editor.children[0] as DocumentElement).children[0]).toMatchObject({
      children: [
        { type: "p", uuid: "b1" },
        { type: "p", children: [{ text: "***" }] },
      ],
    });
  });

  it.each([
    {
      name: "429",
      answer: { reject: "429 Too Many Requests" },
      toasts: ["Too many requests, please try again later or upgrade your plan."],
    },
    {
      name: "500",
      answer: { reject: "500 Internal Server Error" },
      toasts: ["The AI request failed: the AI service failed (500 Internal Server Error)"],
    },
    {
      name: "a cut stream",
      answer: { reject: "Failed to read Zorvi stream" },
      toasts: ["The AI request failed: the answer broke off before its end"],
    },
    { name: "another failure", answer: { reject: "boom" }, toasts: ["The AI request failed: boom"] },
  ])("on a failed request ($name) removes the placeholder and ends the subscription", async ({ answer, toasts }) => {
    native.answers.set("rewrite_node", answer);
    const editor = makeEditor([para("b1", leaf("Top", "l1")), para("b2", leaf("End", "l2"))]);
    generateElementContentCommand(editor, "Write", "abcd", [0], "p");
    expect(editor.children[1]).toMatchObject({ type: "p", children: [{ text: "****" }] });
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(toastError.mock.calls.map(([text]) => text)).toEqual(toasts);
    expect(editor.children.map((node) => Node.string(node))).toEqual(["Top", "End"]);
    expect(native.listenerCount(generateChannel(editor))).toBe(0);
  });

  it("with no access token removes the placeholder and shows the failure once", async () => {
    registerAccessTokenSource(async () => null);
    const editor = makeEditor([para("b1", leaf("Top", "l1"))]);
    generateElementContentCommand(editor, "Write", "abcd", [0], "p");
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(editor.children.map((node) => Node.string(node))).toEqual(["Top"]);
    expect(toastError.mock.calls.map(([text]) => text)).toEqual(["The AI request failed: you are not signed in"]);
  });

  it("shows the untranslated message of an empty instruction, sends nothing and ends the subscription", async () => {
    const editor = makeEditor([para("b1", leaf("Top", "l1"))]);
    generateElementContentCommand(editor, "", "ab", [0], "p");
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(toastError).toHaveBeenCalledWith("Instruction is empty");
    expect(native.commands()).toEqual([]);
    expect(native.listenerCount(generateChannel(editor))).toBe(0);
  });
});

describe("generate_element_content", () => {
  it.each([
    { args: ["", "Write"], message: "Path is empty" },
    { args: ["channel", ""], message: "Instruction is empty" },
  ])("reports $message as failed with its toast", async ({ args, message }) => {
    await expect(generate_element_content(args[0], args[1], "x", "doc")).resolves.toBe("failed");
    expect(toastError).toHaveBeenCalledWith(message);
    expect(native.commands()).toEqual([]);
  });

  it("counts the placeholder's length in UTF-16 code units", () => {
    expect((placeholderElement("p", "한글😀").children[0] as TextLeaf).text).toBe("****");
  });
});
