// Tool schemas offered to the suggestion service: the revision tools and the
// agent's file tools. Descriptions come from the "function_callings" group in
// the interface language current at the call.
import i18n from "@/i18n";

export const TOOL_NAMES = {
  replaceText: "replace_text",
  addQuestion: "add_question",
  removeText: "remove_text",
  addContent: "add_content",
  createFile: "create_file",
  listFileTree: "list_file_tree",
  readFile: "read_file",
} as const;

export type ToolName = (typeof TOOL_NAMES)[keyof typeof TOOL_NAMES];

export interface ToolParameterSchema {
  type: "string";
  enum?: string[];
  description: string;
}

export interface ToolSchema {
  type: "function";
  name: ToolName;
  description: string;
  strict: true;
  parameters: {
    type: "object";
    required: string[];
    properties: Record<string, ToolParameterSchema>;
    additionalProperties: false;
  };
}

interface ParameterDefinition {
  name: string;
  enum?: readonly string[];
}

const TOOL_PARAMETERS: Record<ToolName, readonly ParameterDefinition[]> = {
  replace_text: [{ name: "node_id" }, { name: "text" }, { name: "comment" }],
  add_question: [{ name: "node_id" }, { name: "question" }],
  remove_text: [{ name: "node_id" }],
  add_content: [{ name: "node_id" }, { name: "content" }, { name: "position", enum: ["before", "after"] }],
  create_file: [{ name: "relative_folder_path" }, { name: "file_name" }, { name: "instruction" }],
  list_file_tree: [],
  read_file: [{ name: "file_path" }],
};

const REVISE_TOOLS: readonly ToolName[] = ["replace_text", "add_question", "remove_text", "add_content"];
const AGENT_TOOLS: readonly ToolName[] = ["create_file", "list_file_tree", "read_file"];

// Builds a fresh record each time; its key order is the order in which the
// service receives it as JSON.
function buildToolSchema(name: ToolName): ToolSchema {
  const parameters = TOOL_PARAMETERS[name];
  const properties: Record<string, ToolParameterSchema> = {};
  for (const parameter of parameters) {
    const description = i18n.t(`function_callings.${name}.${parameter.name}_description`);
    properties[parameter.name] = parameter.enum
      ? { type: "string", enum: [...parameter.enum], description }
      : { type: "string", description };
  }
  return {
    type: "function",
    name,
    description: i18n.t(`function_callings.${name}.function_description`),
    strict: true,
    parameters: {
      type: "object",
      required: parameters.map((parameter) => parameter.name),
      properties,
      additionalProperties: false,
    },
  };
}

/** A new list of the revision tools: replace_text, add_question, remove_text, add_content. */
export function getReviseTools(): ToolSchema[] {
  return REVISE_TOOLS.map(buildToolSchema);
}

/** A new list of the agent tools: create_file, list_file_tree, read_file. */
export function getAgentTools(): ToolSchema[] {
  return AGENT_TOOLS.map(buildToolSchema);
}
