// The Markdown worker: reads and writes Markdown document files away from
// the page's thread, so opening or saving a long document never holds up
// typing.
/// <reference lib="webworker" />
import { answerMarkdownRequest, type MarkdownRequest } from "./file-conversion";

declare const self: DedicatedWorkerGlobalScope;

self.onmessage = (event: MessageEvent<MarkdownRequest>) => {
  self.postMessage(answerMarkdownRequest(event.data));
};
