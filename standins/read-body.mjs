// The whole body of a request to a stand-in.

/**
 * Resolves with the body of `req` as a Buffer once it has all come. A body
 * over `limit` bytes is refused: the promise rejects with `tooLarge()` and the
 * request is dropped.
 */
export function readBody(req, { limit = Infinity, tooLarge = () => new Error("request body too large") } = {}) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (c) => {
      size += c.length;
      if (size > limit) {
        reject(tooLarge());
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}
