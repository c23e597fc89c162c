// The same inputs through the npm eventsource-parser (with JSON.parse of each
// event's data, which is what the native parser's records amount to).
// Prints one line per input: name bytes seconds MB/s records
import fs from 'node:fs';
import { createParser } from 'eventsource-parser';

const dir = process.argv[2];
const inputs = [
  ['short', 'short.sse', 0], ['bytewise', 'short.sse', 1], ['long', 'long.sse', 4096],
  ['short_x4', 'short4.sse', 0], ['bytewise_x4', 'short4.sse', 1], ['long_quarter', 'long_quarter.sse', 4096],
];

// Processor time (user + system), as the native side measures.
const cpu = () => { const u = process.cpuUsage(); return (u.user + u.system) / 1e6; };

for (let pass = 0; pass < 2; pass++) for (const [name, file, pieceSize] of inputs) {
  const data = fs.readFileSync(`${dir}/${file}`);
  const piece = pieceSize || data.length;
  let best = Infinity;
  let records = 0;
  let total = 0;
  for (let round = 0; round < 200 && (round < 5 || total < 0.5); round++) {
    if (pass === 0 && round === 1) break;
    records = 0;
    const parser = createParser({ onEvent: (event) => { JSON.parse(event.data); records++; } });
    const decoder = new TextDecoder('utf-8');
    const t0 = cpu();
    for (let i = 0; i < data.length; i += piece) {
      parser.feed(decoder.decode(data.subarray(i, i + piece), { stream: true }));
    }
    const s = cpu() - t0;
    total += s;
    if (s < best) best = s;
  }
  if (pass === 1) console.log(`${name} ${data.length} ${best.toFixed(6)} ${(data.length / best / 1e6).toFixed(1)} ${records}`);
}
