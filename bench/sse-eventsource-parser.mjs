// The same inputs through the npm eventsource-parser (with JSON.parse of each
// event's data, which is what the native parser's records amount to).
// Prints one line per input: name bytes records min_MB/s median_MB/s max_MB/s rounds
import fs from "node:fs";
import { createParser } from "eventsource-parser";

const dir = process.argv[2];
// [name, file, feed]: feed 0 the whole input, 1 byte by byte, 4096 in 4 KiB
// pieces, 'mixed' pieces of 1 to 99 bytes (the native benchmark's sequence).
const inputs = [
  ["short", "short.sse", 0],
  ["agent", "agent.sse", 0],
  ["escaped", "escaped.sse", 0],
  ["korean", "korean.sse", 0],
  ["calls", "calls.sse", 0],
  ["bytewise", "short.sse", 1],
  ["pieces", "short.sse", "mixed"],
  ["long", "long.sse", 4096],
  ["short_list", "short.sse", 0],
  ["short_x4", "short4.sse", 0],
  ["bytewise_x4", "short4.sse", 1],
  ["long_quarter", "long_quarter.sse", 4096],
];

// Processor time (user + system), as the native side measures.
const cpu = () => {
  const u = process.cpuUsage();
  return (u.user + u.system) / 1e6;
};

function mixedPieces(total) {
  const sizes = [];
  let state = 12345;
  for (let done = 0; done < total;) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    const n = 1 + ((state >>> 16) % 99);
    sizes.push(n);
    done += n;
  }
  return sizes;
}

for (let pass = 0; pass < 2; pass++)
  for (const [name, file, feed] of inputs) {
    const data = fs.readFileSync(`${dir}/${file}`);
    let sizes;
    if (feed === "mixed") sizes = mixedPieces(data.length);
    else {
      const piece = feed || data.length;
      sizes = [];
      for (let i = 0; i < data.length; i += piece) sizes.push(Math.min(piece, data.length - i));
    }
    const rounds = [];
    let records = 0;
    let total = 0;
    for (let round = 0; round < 200 && (round < 5 || total < 0.5); round++) {
      if (pass === 0 && round === 1) break;
      records = 0;
      const parser = createParser({
        onEvent: (event) => {
          JSON.parse(event.data);
          records++;
        },
      });
      const decoder = new TextDecoder("utf-8");
      const t0 = cpu();
      let i = 0;
      for (const n of sizes) {
        parser.feed(decoder.decode(data.subarray(i, i + n), { stream: true }));
        i += n;
      }
      const s = cpu() - t0;
      total += s;
      rounds.push(data.length / s / 1e6);
    }
    if (pass === 0) continue;
    rounds.sort((a, b) => a - b);
    const f = (v) => v.toFixed(1);
    console.log(
      `${name} ${data.length} ${records} ${f(rounds[0])} ${f(rounds[rounds.length >> 1])} ${f(rounds[rounds.length - 1])} ${rounds.length}`,
    );
  }
