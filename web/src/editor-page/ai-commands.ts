// The AI actions that the editor page calls.
export {
  insertContentBombsCommand,
  insertContentCommand,
  replaceContentCommand,
  replaceSelectedContentCommand,
  toggleNormalizerCommand,
} from "@/ai/text-commands";
export { generateElementContentCommand, rewriteCurrentTextNodeCommand } from "@/ai/rewrite-node";
export { reviseContentCommand } from "@/ai/revise-content";
