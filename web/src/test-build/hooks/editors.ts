import { Editor, Transforms } from "slate";
import { getOrCreateEditor, useEditorsStore } from "@/editor/registry";
import { registerTestHook } from "../register";

// The document engine, for tests that edit a document without the editor page:
// open a document's editor, move the selection and type through the framework.
registerTestHook("editors", { Editor, Transforms, getOrCreateEditor, useEditorsStore });
