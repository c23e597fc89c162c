// Unit tests only: a command bridge whose file-system and path commands act on
// real files under a temporary folder, with the native commands' rules
// (lexical join, scope refusals, writes through a short hidden temporary file
// into a link's target that refuse read-only files, new files that never
// replace, renames that never replace, listings that report links without
// following them). The
// end-to-end tests run the same operations through the program's own plug-ins.
import * as crypto from "node:crypto";
import * as fs from "node:fs";
import * as os from "node:os";
import * as nodePath from "node:path";
import { vi } from "vitest";

/** The native join: parts glued with "/", "." dropped, ".." never above the root, no trailing "/". */
export function nativeJoin(parts: string[]): string {
  let whole = "";
  for (const p of parts) {
    whole += p;
    if (p === "" || (!p.endsWith("/") && !p.endsWith("\\"))) whole += "/";
  }
  const rooted = whole.startsWith("/");
  const kept: string[] = [];
  for (const c of whole.split("/")) {
    if (c === "" || c === ".") continue;
    if (c === "..") kept.pop();
    else kept.push(c);
  }
  const out = (rooted ? "/" : "") + kept.join("/");
  return out === "" ? "." : out;
}

export interface DiskBridge {
  /** The temporary folder; the scope allows everything below it. */
  base: string;
  /** Every command the interface sent, in order. */
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** What the folder picker answers next (null: closed). */
  pickerAnswer: string | null;
  /** Runs before a command is carried out; may throw to fail it. */
  before?: (cmd: string, args: Record<string, unknown>) => void | Promise<void>;
  /** Runs on a command's answer; what it returns is answered instead. */
  after?: (cmd: string, args: Record<string, unknown>, answer: unknown) => unknown;
  /** Every path below `folder` (files, folders and links), relative, sorted. */
  scan(folder: string): string[];
  dispose(): void;
}

function forbidden(path: string): never {
  throw `forbidden path: ${path}`;
}

export function installDiskBridge(): DiskBridge {
  const base = fs.realpathSync(fs.mkdtempSync(nodePath.join(os.tmpdir(), "zorvi-ws-unit-")));
  const checked = (path: unknown): string => {
    if (typeof path !== "string" || !path.startsWith("/") || path.includes("\0")) forbidden(String(path));
    const normal = nativeJoin([path]);
    if (normal !== base && !normal.startsWith(base + "/")) forbidden(path);
    return normal;
  };
  const failure = (what: string, path: string, e: unknown) => {
    const code = (e as NodeJS.ErrnoException).code ?? String(e);
    return `failed to ${what} \`${path}\`: ${code}`;
  };
  const listFolder = (path: string) => {
    try {
      return fs.readdirSync(path, { withFileTypes: true }).map((e) => ({
        name: e.name,
        isDirectory: e.isDirectory(),
        isFile: e.isFile(),
        isSymlink: e.isSymbolicLink(),
      }));
    } catch (e) {
      throw failure("read folder", path, e);
    }
  };

  const bridge: DiskBridge = {
    base,
    calls: [],
    pickerAnswer: null,
    scan(folder) {
      const out: string[] = [];
      const walk = (dir: string, prefix: string) => {
        for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
          const rel = prefix + e.name;
          out.push(e.isDirectory() ? rel + "/" : rel);
          if (e.isDirectory()) walk(nodePath.join(dir, e.name), rel + "/");
        }
      };
      if (fs.existsSync(folder)) walk(folder, "");
      return out.sort();
    },
    dispose() {
      delete window.__ZORVI_IPC__;
      fs.rmSync(base, { recursive: true, force: true });
    },
  };

  const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
    "plugin:path|join": (args) => nativeJoin(args.paths as string[]),
    "plugin:dialog|open": () => bridge.pickerAnswer,
    "plugin:fs|exists": (args) => {
      const path = checked(args.path);
      try {
        fs.lstatSync(path);
        return true;
      } catch {
        return false;
      }
    },
    "plugin:fs|stat": (args) => {
      const path = checked(args.path);
      try {
        const st = fs.statSync(path, { bigint: true });
        return {
          isFile: st.isFile(),
          isDirectory: st.isDirectory(),
          size: Number(st.size),
          mtime: String(st.mtimeNs),
          ino: String(st.ino),
        };
      } catch (e) {
        throw failure("read the state of", path, e);
      }
    },
    "plugin:fs|mkdir": (args) => {
      const path = checked(args.path);
      try {
        fs.mkdirSync(path, { recursive: args.recursive === true });
      } catch (e) {
        throw failure("create folder", path, e);
      }
      return null;
    },
    "plugin:fs|read_dir": (args) => listFolder(checked(args.path)),
    "plugin:fs|read_dir_entries": (args) =>
      listFolder(checked(args.path)).map((e) => ({ ...e, path: nativeJoin([args.path as string, e.name]) })),
    "plugin:fs|lstat_components": (args) => {
      const names = args.names;
      if (!Array.isArray(names)) throw "invalid args `names` for command `plugin:fs|lstat_components`";
      for (const n of names) {
        if (typeof n !== "string" || n === "" || n === "." || n === ".." || n.includes("/") || n.includes("\0"))
          throw "invalid args `names` for command `plugin:fs|lstat_components`: not an entry name";
      }
      const out: { name: string; isDirectory: boolean; isFile: boolean; isSymlink: boolean }[] = [];
      if (names.length === 0) return out;
      let folder = checked(args.path);
      try {
        if (!fs.statSync(folder).isDirectory()) throw { code: "ENOTDIR" };
      } catch (e) {
        throw failure("read folder", folder, e);
      }
      for (const [i, name] of (names as string[]).entries()) {
        if (i > 0) folder = checked(folder);
        const path = nativeJoin([folder, name]);
        let st: fs.Stats;
        try {
          st = fs.lstatSync(path);
        } catch (e) {
          if ((e as { code?: string }).code === "ENOENT") break;
          throw failure("read folder", folder, e);
        }
        out.push({ name, isDirectory: st.isDirectory(), isFile: st.isFile(), isSymlink: st.isSymbolicLink() });
        if (st.isSymbolicLink()) break;
        folder = path;
      }
      return out;
    },
    "plugin:fs|read_text_file": (args) => {
      const path = checked(args.path);
      try {
        return fs.readFileSync(path).toString("base64");
      } catch (e) {
        throw failure("open file", path, e);
      }
    },
    "plugin:fs|write_text_file": (args) => {
      // A link is written through to the file it leads to, which must be inside too.
      const path = checked(args.path);
      let target = path;
      try {
        target = checked(fs.realpathSync(path));
      } catch (e) {
        if (typeof e === "string") throw `forbidden path: ${path}`;
      }
      const existing = (() => {
        try {
          return fs.lstatSync(target, { throwIfNoEntry: false }) ?? null;
        } catch (e) {
          throw failure("write file", target, e);
        }
      })();
      const createNew = args.createNew === true;
      if (existing && createNew) throw failure("write file", target, { code: "EEXIST" });
      if (existing?.isSymbolicLink()) throw `failed to write file \`${target}\`: the symbolic link leads to no file`;
      if (existing?.isFile() && (existing.mode & 0o200) === 0) {
        throw `failed to write file \`${target}\`: the file is read-only`;
      }
      // The shell's temporary name: hidden, and short whatever the target's name.
      let kept = nodePath.basename(target);
      while (Buffer.byteLength(kept) > 100) kept = Array.from(kept).slice(0, -1).join("");
      const temporary = nodePath.join(
        nodePath.dirname(target),
        `.${kept}.${crypto.randomBytes(8).toString("hex")}.tmp`,
      );
      try {
        fs.writeFileSync(temporary, String(args.contents), {
          flag: "wx",
          mode: existing ? existing.mode & 0o7777 : 0o666,
        });
        if (createNew) {
          fs.linkSync(temporary, target); // fails when the name was taken meanwhile
          fs.unlinkSync(temporary);
        } else {
          fs.renameSync(temporary, target);
        }
      } catch (e) {
        fs.rmSync(temporary, { force: true });
        throw failure("write file", target, e);
      }
      return null;
    },
    "plugin:fs|remove": (args) => {
      const path = checked(args.path);
      try {
        const st = fs.lstatSync(path);
        if (st.isDirectory()) fs.rmSync(path, { recursive: args.recursive === true });
        else fs.unlinkSync(path);
      } catch (e) {
        throw failure("remove", path, e);
      }
      return null;
    },
    // A file system without a trash: the interface then removes the entry.
    "plugin:fs|trash": (args) => {
      checked(args.path);
      return false;
    },
    "plugin:fs|rename": (args) => {
      const from = checked(args.oldPath);
      const to = checked(args.newPath);
      try {
        fs.lstatSync(from);
        if (from === to) return null;
        let taken = true;
        try {
          fs.lstatSync(to);
        } catch {
          taken = false;
        }
        if (taken) throw Object.assign(new Error("EEXIST"), { code: "EEXIST" });
        fs.renameSync(from, to);
      } catch (e) {
        throw failure("rename", from, e);
      }
      return null;
    },
  };

  window.__ZORVI_IPC__ = {
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
      bridge.calls.push({ cmd, args });
      // A turn of the event loop per call, as a real bridge round trip has,
      // so operations that run at the same time interleave.
      await new Promise((r) => setTimeout(r, 0));
      await bridge.before?.(cmd, args);
      const command = commands[cmd];
      if (!command) throw `unknown command ${cmd}`;
      const answer = command(args);
      return bridge.after ? bridge.after(cmd, args, answer) : answer;
    }),
    listen: vi.fn(async () => async () => undefined),
    unlisten: vi.fn(async () => undefined),
  } as unknown as NonNullable<Window["__ZORVI_IPC__"]>;
  return bridge;
}
