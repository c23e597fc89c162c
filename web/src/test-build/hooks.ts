// Test build only: exposes interface modules to the end-to-end tests as
// window.__ZORVI_TEST__.<name>. Each file in ./hooks registers its own entry:
//
//   // test-build/hooks/log.ts
//   import { registerTestHook } from "../register";
//   import * as log from "@/lib/log";
//   registerTestHook("log", log);
import.meta.glob("./hooks/*.{ts,tsx}", { eager: true });
