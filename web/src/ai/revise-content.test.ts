import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

import { toast } from "sonner";
import { p } from "@/testing/documents";
import type { DocumentEditor } from "@/documents/types";
import { useRevisionsStore } from "@/ai/revisions";
import { i18n } from "@/i18n";
import { registerAccessTokenSource } from "./access-token";
import { getReviseTools, getRevisionSystemPrompt } from "./catalogue";
import { FakeNative, useFakeNative } from "@/testing/fake-native";
import { generate_revisions, reviseContentCommand } from "./revise-content";
import { SETTLE_FLUSH_MS } from "./stream-commands";

const toastError = vi.mocked(toast.error);
const fake = useFakeNative("/ws/a.json");
let native: FakeNative;
const makeEditor = (children: unknown[], path?: string): DocumentEditor => fake.makeEditor(children, path);
const channelOf = (editor: DocumentEditor) => `slate-revise-content-events:${editor.id}`;
const add = (function_id: string, function_name: string, function_arguments: string) => ({
  event_type: "add",
  function_id,
  function_name,
  function_arguments,
});
const stream = (channel: string, ...records: object[]) => fake.stream(channel, ...records);
const revisions = () => useRevisionsStore.getState().revisions;

beforeEach(async () => {
  native = fake.native;
  useRevisionsStore.getState().clearRevisions();
  toastError.mockReset();
  await i18n.changeLanguage("en");
});

describe("useRevisionsStore", () => {
  it("keeps every addition in order, looks up the first one per node and removes all with one id", () => {
    const store = useRevisionsStore.getState();
    store.addRevision("f1", "remove_text", { node_id: "n1" }, "/ws/a.json");
    store.addRevision("f2", "replace_text", { node_id: "n1", text: "x" }, "/ws/a.json");
    store.addRevision("f2", "replace_text", { node_id: "n2", text: "y" }, "/ws/a.json");
    expect(
      useRevisionsStore
        .getState()
        .allRevisions()
        .map((r) => r.function_id),
    ).toEqual(["f1", "f2", "f2"]);
    expect(store.getRevisionByNodeId("n1")?.function_id).toBe("f1");
    expect(store.getRevision("f2")?.function_arguments).toEqual({ node_id: "n1", text: "x" });
    expect(store.getRevisionArguments("missing")).toBeNull();
    const before = useRevisionsStore.getState().revisions;
    store.removeRevision("");
    expect(useRevisionsStore.getState().revisions).toBe(before);
    store.removeRevision("f2");
    expect(useRevisionsStore.getState().revisions.map((r) => r.function_id)).toEqual(["f1"]);
    expect(useRevisionsStore.getState().revisions).not.toBe(before);
    store.removeRevision("f1");
    expect(store.getRevisionByNodeId("n1")).toBeNull();
  });

  it("with a file path finds only that document's revisions", () => {
    const store = useRevisionsStore.getState();
    store.addRevision("fa", "replace_text", { node_id: "n1" }, "/ws/a.json");
    store.addRevision("fb", "replace_text", { node_id: "n1" }, "/ws/b.json");
    expect(store.getRevisionByNodeId("n1", "/ws/b.json")?.function_id).toBe("fb");
    expect(store.getRevisionByNodeId("n1", "/ws/c.json")).toBeNull();
  });
});

describe("generate_revisions", () => {
  it('sends the document with the revision prompt and tools, keeps each call as a revision and ends at "end"', async () => {
    native.answers.set("revise_content", "hold");
    const editor = makeEditor([{ ...p("Hello"), uuid: "n1" }]);
    reviseContentCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    const [call] = native.commands();
    expect(call.cmd).toBe("revise_content");
    expect(call.args).toEqual({
      messages: [
        { role: "system", content: getRevisionSystemPrompt() },
        { role: "user", content: JSON.stringify(editor.children) },
      ],
      model: expect.any(String),
      accessToken: "token",
      listeningEventName: channelOf(editor),
      tools: getReviseTools(),
    });
    const channel = channelOf(editor);
    await stream(
      channel,
      add("f1", "replace_text", '{"node_id":"n1","text":"Hi","comment":"shorter"}'),
      add("f1", "replace_text", '{"node_id":"n1","text":"Hi","comment":"shorter"}'),
    );
    expect(revisions().map((r) => [r.function_id, r.function_arguments, r.file_path])).toEqual([
      ["f1", { node_id: "n1", text: "Hi", comment: "shorter", file_path: "/ws/a.json" }, "/ws/a.json"],
      ["f1", { node_id: "n1", text: "Hi", comment: "shorter", file_path: "/ws/a.json" }, "/ws/a.json"],
    ]);
    await stream(channel, { event_type: "end" }, add("f2", "add_question", '{"node_id":"n1","question":"Why?"}'));
    expect(revisions()).toHaveLength(2);
    expect(native.listenerCount(channel)).toBe(0);
  });

  it.each([
    ["no JSON text", "en", "{not json", "A suggestion of the review could not be read."],
    ["null", "en", "null", "A suggestion of the review could not be read."],
    ["a number", "ko", "7", "검토 제안 하나를 읽을 수 없습니다."],
  ])(
    'arguments that are %s (%s) drop the batch with a toast, and its "end" still ends the run',
    async (_name, language, bad, shown) => {
      await i18n.changeLanguage(language);
      native.answers.set("revise_content", "hold");
      const editor = makeEditor([{ ...p("Hello"), uuid: "n1" }]);
      reviseContentCommand(editor);
      await vi.advanceTimersByTimeAsync(0);
      const channel = channelOf(editor);
      await stream(
        channel,
        add("f1", "add_question", '{"node_id":"n1","question":"Why?"}'),
        add("f2", "replace_text", bad),
        add("f3", "add_question", '{"node_id":"n1","question":"When?"}'),
        { event_type: "end" },
      );
      expect(revisions().map((r) => r.function_id)).toEqual(["f1"]);
      expect(toastError.mock.calls).toEqual([[shown]]);
      // The log keeps what was wrong with the arguments.
      const logged = native.logs(5).find((line) => line.startsWith("[reviseContentEventsHandler] error: "));
      expect(JSON.parse(logged!.slice("[reviseContentEventsHandler] error: ".length))).toMatchObject({
        name: "RevisionArgumentsError",
        reason: expect.stringMatching(/JSON|null|number/),
      });
      expect(native.listenerCount(channel)).toBe(0);
    },
  );

  it('after bad arguments without "end" keeps listening', async () => {
    native.answers.set("revise_content", "hold");
    const editor = makeEditor([p("Hello")]);
    reviseContentCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    const channel = channelOf(editor);
    await stream(channel, add("f1", "replace_text", ""));
    await stream(channel, add("f2", "add_question", '{"node_id":"n1","question":"Why?"}'));
    expect(revisions().map((r) => r.function_id)).toEqual(["f2"]);
  });

  it.each([
    [
      "429 Too Many Requests",
      ["Too many requests, please try again later or upgrade your plan."],
      '"429 Too Many Requests"',
    ],
    [
      "401 Unauthorized",
      ["The AI request failed: the session was refused, please sign in again"],
      '"401 Unauthorized"',
    ],
    ["502 Bad Gateway", ["The AI request failed: the AI service cannot be reached"], '"502 Bad Gateway"'],
    [
      "Failed to read Zorvi stream",
      ["The AI request failed: the answer broke off before its end"],
      '"Failed to read Zorvi stream"',
    ],
  ])("a rejection %s ends the run (toasts: %j)", async (reason, toasts, logged) => {
    native.answers.set("revise_content", { reject: reason });
    const editor = makeEditor([p("Hello")]);
    reviseContentCommand(editor);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(toastError.mock.calls.map((c) => c[0])).toEqual(toasts);
    expect(native.logs(5)).toContain(`[generate_revisions] error: ${logged}`);
    expect(native.listenerCount(channelOf(editor))).toBe(0);
  });

  it("refuses an empty text before subscribing, and a second run while one runs", async () => {
    const editor = makeEditor([p("")]);
    await generate_revisions(editor, "");
    expect(toastError).toHaveBeenCalledWith("No content to revise");
    expect(native.commands()).toEqual([]);
    expect(native.listenerCount(channelOf(editor))).toBe(0);
    toastError.mockReset();
    native.answers.set("revise_content", "hold");
    reviseContentCommand(editor);
    reviseContentCommand(editor);
    await vi.advanceTimersByTimeAsync(0);
    expect(native.commands()).toHaveLength(1);
    expect(toastError).toHaveBeenCalledWith(i18n.t("services.suggestions.request_in_progress"));
  });

  it("a missing access token is logged by its name only", async () => {
    registerAccessTokenSource(async () => null);
    const editor = makeEditor([p("Hello")]);
    reviseContentCommand(editor);
    await vi.advanceTimersByTimeAsync(SETTLE_FLUSH_MS);
    expect(native.logs(5)).toContain('[generate_revisions] error: {"name":"NoAccessTokenError"}');
    expect(native.commands()).toEqual([]);
  });
});
