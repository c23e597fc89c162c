import { markdownToDocument } from "@/markdown/file-conversion";
import { markdownConversionPlace, readMarkdownFile, writeMarkdownFile } from "@/markdown/off-thread";
import { serializeToMarkdownFile } from "@/markdown/serialize-file";
import { registerTestHook } from "../register";

registerTestHook("markdown", {
  markdownToDocument,
  markdownConversionPlace,
  readMarkdownFile,
  serializeToMarkdownFile,
  writeMarkdownFile,
});
