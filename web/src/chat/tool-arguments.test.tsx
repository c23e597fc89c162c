// Tool calls whose arguments a tool cannot use, for every tool: the card says
// it cannot be run and never throws (also from a stored history), and a
// click runs nothing, shows the toast and tells the agent.
import * as fs from "node:fs";
import * as nodePath from "node:path";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
vi.mock("@/ai/agent-service", () => ({ sendAgentMessage: vi.fn(async () => undefined) }));

import { toast } from "sonner";
import { sendAgentMessage } from "@/ai/agent-service";
import { executeFunctionCall } from "@/ai/function-calls";
import { useMessageHistoryStore } from "@/ai/message-history";
import { i18n } from "@/i18n";
import { installDiskBridge, type DiskBridge } from "@/testing/disk-bridge";
import { useWorkspaceStore } from "@/workspace/store";
import { ChatHistory } from "./chat-history";

const flush = () => act(async () => await new Promise((resolve) => setTimeout(resolve, 0)));

// What each tool's step reads as text, and a complete set of arguments.
const TOOLS: Record<string, Record<string, string>> = {
  create_file: { relative_folder_path: "", file_name: "plan", instruction: "# Plan" },
  list_file_tree: {},
  read_file: { file_path: "a.json" },
  replace_text: { file_path: "/ws/a.json", node_id: "n1", text: "new", comment: "why" },
  add_question: { file_path: "/ws/a.json", node_id: "n1", question: "who?" },
  remove_text: { node_id: "n1" },
  add_content: { node_id: "n1", content: "more", position: "after" },
};

const without = (args: Record<string, string>, field: string) =>
  Object.fromEntries(Object.entries(args).filter(([key]) => key !== field));

const cases = Object.entries(TOOLS).flatMap(([name, args]) => {
  const shapes: [string, unknown][] = [
    ["null", null],
    ["a number", 42],
    ["a string", "file_path"],
    ["an array", [args]],
  ];
  for (const field of Object.keys(args).filter((key) => key !== "comment")) {
    shapes.push([`no ${field}`, without(args, field)]);
    shapes.push([`${field} a number`, { ...args, [field]: 7 }]);
  }
  return shapes.map(([shape, value]) => ({ name, shape, value }));
});

let disk: DiskBridge;
const fileCommands = () => disk.calls.filter((call) => call.cmd.startsWith("plugin:fs|"));

beforeEach(async () => {
  disk = installDiskBridge();
  const ws = nodePath.join(disk.base, "ws");
  fs.mkdirSync(ws);
  fs.writeFileSync(nodePath.join(ws, "a.json"), JSON.stringify([{ type: "p", uuid: "n1", children: [{ text: "x" }] }]));
  localStorage.clear();
  useWorkspaceStore.setState({ workspace_path: ws, selected_file_path: "", version: 0 });
  useMessageHistoryStore.setState({ messages: [] });
  vi.mocked(sendAgentMessage).mockReset().mockResolvedValue(undefined);
  vi.mocked(toast.error).mockReset();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  await i18n.changeLanguage("en");
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  disk.dispose();
});

describe("tool calls with arguments the tool cannot use", () => {
  it.each(cases)("$name with $shape", async ({ name, value }) => {
    useMessageHistoryStore.setState({
      messages: [
        { content: "go", role: "user" },
        { type: "function_call", call_id: "c1", name, arguments: value, loading: false },
      ],
    });
    render(<ChatHistory />);
    const card = screen.getByTestId("function-calling-card");
    expect(card.textContent).toBe("This call cannot be run: its arguments are invalid.");
    const before = disk.calls.length;
    fireEvent.click(card);
    await flush();
    expect(disk.calls.slice(before).filter((call) => call.cmd.startsWith("plugin:fs|"))).toEqual([]);
    expect(vi.mocked(toast.error).mock.calls.map(([text]) => text)).toEqual([
      "The agent's call could not be run: its arguments are invalid.",
    ]);
    const sent = vi.mocked(sendAgentMessage).mock.calls.map(([item]) => item);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ call_id: "c1", type: "function_call_output" });
    expect((sent[0] as { output: string }).output).toMatch(/^Invalid arguments: /);
  });

  it.each(Object.entries(TOOLS))("%s with usable arguments is not refused", async (name, args) => {
    useMessageHistoryStore.setState({
      messages: [{ type: "function_call", call_id: "c1", name, arguments: args, loading: false }],
    });
    render(<ChatHistory />);
    expect(screen.getByTestId("function-calling-card").textContent).not.toContain("cannot be run");
  });

  it("shows the card text in Korean", async () => {
    await i18n.changeLanguage("ko");
    useMessageHistoryStore.setState({
      messages: [{ type: "function_call", call_id: "c1", name: "read_file", arguments: null, loading: false }],
    });
    render(<ChatHistory />);
    expect(screen.getByTestId("function-calling-card").textContent).toBe(
      "이 호출은 실행할 수 없습니다: 인수가 올바르지 않습니다.",
    );
  });

  it("a call of the review (no card in the chat) is refused without a message to the agent", async () => {
    await executeFunctionCall("replace_text", { node_id: "n1", text: 3, file_path: "/ws/a.json" }, "review-1");
    expect(fileCommands()).toEqual([]);
    expect(toast.error).toHaveBeenCalledTimes(1);
    expect(sendAgentMessage).not.toHaveBeenCalled();
  });

  it("a stored history holding such calls renders after a restart", async () => {
    localStorage.setItem(
      "message-history-storage",
      JSON.stringify({
        state: {
          messages: [null, 42, "text", [], {}].map((args, i) => ({
            type: "function_call",
            call_id: `c${i}`,
            name: "create_file",
            arguments: args,
            loading: false,
          })),
        },
        version: 0,
      }),
    );
    await useMessageHistoryStore.persist.rehydrate();
    render(<ChatHistory />);
    expect(screen.getAllByTestId("function-calling-card").map((card) => card.textContent)).toEqual(
      Array(5).fill("This call cannot be run: its arguments are invalid."),
    );
  });
});
