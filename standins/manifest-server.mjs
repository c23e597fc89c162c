// Local stand-in of the release host: serves a release manifest and update
// files on 127.0.0.1, with statuses and stalls that tests script.
//
// Routes are keyed by the exact request path (double slashes kept). A route:
//   { "status": 200, "headers": {...}, "body": "text" | "bodyBase64": "..." |
//     "file": "/path/on/disk", "hang": true, "stallAfter": <bytes>,
//     "cutAfter": <bytes>, "trickle": <bytes a second>, "noLength": true,
//     "repeat": <times> }
// "hang" reads the request and never answers; "stallAfter" sends the headers
// and that many bytes of the body, then goes quiet; "cutAfter" sends that many
// and closes the connection; "trickle" sends the body a byte at a time at that
// rate; "noLength" sends no length (chunked); "repeat" sends the body that many
// times over. Paths without a route answer 404.
//
// Control (for tests):
//   PUT  /__stand-in/routes    body: {"<path>": route, ...} replaces the table
//   GET  /__stand-in/requests  the requests seen so far: [{method, path, headers}]
//
// Start-up table: $MANIFEST_ROUTES (JSON text). With $RELEASED_PROGRAM (an
// executable) and $RELEASE_MANIFEST_PATH, the table starts with a manifest of
// that program's own version at that path (read from its version note), as a
// release host answers that has published nothing newer; a file without the
// note adds nothing. Port: $PORT or 0 (a free one).
// Prints "listening <port>" when ready. With $EXIT_WITH_STDIN=1 it also ends
// when its standard input closes, so a test that dies leaves nothing behind.
import http from "node:http";
import fs from "node:fs";
import { readBody } from "./read-body.mjs";

let routes = process.env.MANIFEST_ROUTES ? JSON.parse(process.env.MANIFEST_ROUTES) : {};

/**
 * The version text of the program's ELF note (owner "zorvi", type 1: a name size of 6, the descriptor's size,
 * the type, "zorvi" padded to 8 bytes, then the version with its NUL), or null.
 */
function noteVersion(bytes) {
  const owner = Buffer.from("zorvi\0\0\0", "latin1");
  for (let at = bytes.indexOf(owner, 12); at >= 0; at = bytes.indexOf(owner, at + 1)) {
    if (at % 4 !== 0 || bytes.readUInt32LE(at - 12) !== 6 || bytes.readUInt32LE(at - 4) !== 1) continue;
    const size = bytes.readUInt32LE(at - 8);
    const text = bytes.subarray(at + 8, at + 8 + size).toString("latin1");
    if (size > 1 && size <= 64 && text.endsWith("\0")) return text.slice(0, -1);
  }
  return null;
}

const PLATFORM = `linux-${process.arch === "arm64" ? "aarch64" : "x86_64"}`;
if (process.env.RELEASED_PROGRAM && process.env.RELEASE_MANIFEST_PATH) {
  const version = noteVersion(fs.readFileSync(process.env.RELEASED_PROGRAM));
  if (version) {
    // The running release itself: the program finds nothing newer and downloads nothing.
    const manifest = {
      version,
      notes: "",
      platforms: { [PLATFORM]: { url: `http://127.0.0.1/files/zorvi-${version}`, signature: "" } },
    };
    routes = {
      [process.env.RELEASE_MANIFEST_PATH]: {
        body: JSON.stringify(manifest),
        headers: { "content-type": "application/json" },
      },
      ...routes,
    };
  }
}
const requests = [];
const open = new Set();
// The largest route table a control request may carry.
const CONTROL_LIMIT = 16 * 1024 * 1024;

function routeBody(route) {
  if (route.file !== undefined) return fs.readFileSync(route.file);
  if (route.bodyBase64 !== undefined) return Buffer.from(route.bodyBase64, "base64");
  if (route.body !== undefined) return Buffer.from(String(route.body));
  return Buffer.alloc(0);
}

const server = http.createServer(async (req, res) => {
  const path = req.url;
  if (path === "/__stand-in/routes" && req.method === "PUT") {
    try {
      const body = await readBody(req, { limit: CONTROL_LIMIT, tooLarge: () => new Error("control body too large") });
      routes = JSON.parse(body.toString("utf8"));
      res.writeHead(204).end();
    } catch (e) {
      res.writeHead(400, { "content-type": "text/plain" }).end(String(e.message));
    }
    return;
  }
  if (path === "/__stand-in/requests" && req.method === "GET") {
    res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(requests));
    return;
  }

  requests.push({ method: req.method, path, headers: req.headers });
  const route = Object.prototype.hasOwnProperty.call(routes, path) ? routes[path] : undefined;
  if (!route) {
    res.writeHead(404, { "content-type": "text/plain" }).end("not found");
    return;
  }
  if (route.hang) return; // never answers; the socket stays open until the client gives up

  let body;
  try {
    body = routeBody(route);
  } catch (e) {
    res.writeHead(500, { "content-type": "text/plain" }).end(String(e.message));
    return;
  }
  const status = route.status ?? 200;
  const headers = { "content-type": "application/octet-stream", ...(route.headers ?? {}) };
  if (status === 204 || status === 304) {
    res.writeHead(status, headers).end();
    return;
  }
  const repeat = Math.max(1, Number(route.repeat ?? 1));
  if (!route.noLength) headers["content-length"] = String(body.length * repeat);
  res.writeHead(status, headers);
  if (route.stallAfter !== undefined) {
    res.write(body.subarray(0, route.stallAfter));
    return; // the rest never comes
  }
  if (route.cutAfter !== undefined) {
    res.write(body.subarray(0, route.cutAfter), () => res.destroy());
    return;
  }
  if (route.trickle !== undefined) {
    let sent = 0;
    const timer = setInterval(
      () => {
        if (res.destroyed || sent >= body.length) {
          clearInterval(timer);
          res.end();
          return;
        }
        res.write(body.subarray(sent, sent + 1));
        sent += 1;
      },
      1000 / Number(route.trickle),
    );
    res.on("close", () => clearInterval(timer));
    return;
  }
  let left = repeat;
  const more = () => {
    while (left > 0) {
      left -= 1;
      if (left === 0) {
        res.end(body);
        return;
      }
      if (!res.write(body)) {
        res.once("drain", more);
        return;
      }
    }
  };
  more();
});

server.on("connection", (socket) => {
  open.add(socket);
  socket.on("close", () => open.delete(socket));
});

function stop() {
  for (const s of open) s.destroy();
  server.close(() => process.exit(0));
  setTimeout(() => process.exit(0), 500).unref();
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
if (process.env.EXIT_WITH_STDIN === "1") {
  process.stdin.on("end", stop);
  process.stdin.on("error", stop);
  process.stdin.resume();
}

server.listen(Number(process.env.PORT ?? 0), "127.0.0.1", () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});
