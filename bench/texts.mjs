// The texts the window benchmarks open and type into.

/** The i-th paragraph of a long document. */
export const sentence = (i) => `Paragraph ${i}: the quick brown fox jumps over the lazy dog, and writes on.`;

/** Ordinary Markdown of about `bytes` bytes: headings, paragraphs with marks, lists. */
export function markdownText(bytes) {
  const parts = [];
  let length = 0;
  for (let i = 0; length < bytes; i++) {
    let block;
    if (i % 20 === 0) block = `## Section ${i / 20}`;
    else if (i % 7 === 0) block = `- item ${i} one\n- item ${i} **two**\n- item ${i} three`;
    else block = `${sentence(i)} Some *emphasis* and **strong** words follow, then more text to read.`;
    parts.push(block);
    length += Buffer.byteLength(block) + 2;
  }
  return parts.join("\n\n") + "\n";
}
