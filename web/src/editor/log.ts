// Error records of the editor plug-ins. The interface's log module is not in
// this tree yet; until it is, records go to the console only.
export function logError(message: string): void {
  console.error(message);
}
