import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { availableParallelism } from "node:os";
import { fileURLToPath } from "node:url";

// The build goes to $ZORVI_DIST_DIR (the native build folder's own web-dist/,
// which it embeds), or dist/ when built by hand.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: { alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) } },
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: process.env.ZORVI_DIST_DIR || "dist",
    emptyOutDir: true,
    target: "safari16",
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    // A loaded machine (CI, parallel builds) slows jsdom a lot; a test is a
    // failure when it is wrong, not when the machine is busy.
    testTimeout: 30000,
    setupFiles: ["src/test-setup.ts"],
    // Much of a test's time is spent waiting (typing delays, polls, timers),
    // so a machine of few cores still runs four files at once.
    maxWorkers: Math.max(4, availableParallelism() - 1),
  },
});
