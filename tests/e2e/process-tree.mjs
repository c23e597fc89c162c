// The processes of a program and what it started, read from /proc (for the benchmarks and the tests).
import { readFileSync, readdirSync } from "node:fs";
import { basename } from "node:path";

/**
 * The process `pid` and every process below it (the WebKit network and web
 * processes), each as { pid, name }; a process that has ended is left out.
 */
export function processTree(pid) {
  const out = [];
  const walk = (p) => {
    let name;
    try {
      name = basename(readFileSync(`/proc/${p}/cmdline`, "utf8").split("\0")[0]);
    } catch {
      return; // ended
    }
    out.push({ pid: p, name });
    let tasks;
    try {
      tasks = readdirSync(`/proc/${p}/task`);
    } catch {
      return;
    }
    for (const t of tasks) {
      let children;
      try {
        children = readFileSync(`/proc/${p}/task/${t}/children`, "utf8").trim();
      } catch {
        continue;
      }
      for (const c of children.split(/\s+/).filter(Boolean)) walk(Number(c));
    }
  };
  walk(pid);
  return out;
}
