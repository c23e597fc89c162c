// The front end's package.json: a package that a dependency needs beside it
// (a required peer) must be declared there too: otherwise it is only present
// by chance of how npm laid out node_modules, and a fresh install may leave
// it out.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const root = join(__dirname, "..", "..");
const manifest = JSON.parse(readFileSync(join(root, "package.json"), "utf8"));
const declared = { ...manifest.dependencies, ...manifest.devDependencies } as Record<string, string>;

describe("declared dependencies", () => {
  it.each(Object.keys(manifest.dependencies as Record<string, string>))(
    "%s has its required peers declared",
    (name) => {
      const installed = JSON.parse(readFileSync(join(root, "node_modules", name, "package.json"), "utf8"));
      const optional = (installed.peerDependenciesMeta ?? {}) as Record<string, { optional?: boolean }>;
      const missing = Object.keys(installed.peerDependencies ?? {}).filter(
        (peer) => !optional[peer]?.optional && !(peer in declared),
      );
      expect(missing).toEqual([]);
    },
  );
});
