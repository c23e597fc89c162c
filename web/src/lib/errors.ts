/** The text of a failure: an error's message, or the thrown value as text. */
export function errorText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

/** The text of a failure with its kind: an error's name and message, or the thrown value as text. */
export function namedErrorText(failure: unknown): string {
  return failure instanceof Error ? `${failure.name}: ${failure.message}` : String(failure);
}
