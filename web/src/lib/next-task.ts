// Long work on the page is cut into tasks so that key presses and frames are
// handled between them.

/** Resolves in a later task, once key presses, paints and other waiting tasks have run. */
export function nextTask(): Promise<void> {
  if (typeof MessageChannel === "undefined") return new Promise((resolve) => setTimeout(resolve, 0));
  // A message, unlike a timer, is not held back when tasks follow one another.
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
