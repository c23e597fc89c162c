// Error types of the AI actions. Each sets `name` as an own field, so that
// the JSON form written to the log names the kind of failure.

/** An argument of an AI request is absent or empty; its message is shown as a toast. */
export class ArgumentError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ArgumentError";
  }
}

/** No block at the cursor can serve as the prompt of an insertion. */
export class InsertContentInvalidNodeError extends Error {
  constructor(message = "No valid prompt element node found") {
    super(message);
    this.name = "InsertContentInvalidNodeError";
  }
}

/** The stored selection that a selection replacement writes into is gone. */
export class NoAnchorOrFocusFoundError extends Error {
  constructor(message = "No anchor or focus found") {
    super(message);
    this.name = "NoAnchorOrFocusFoundError";
  }
}

/** The JSON form of a failure for the log: an error's own fields, a text in quotes. */
export function failureJson(failure: unknown): string {
  try {
    const text = JSON.stringify(failure);
    return text === undefined ? String(failure) : text;
  } catch {
    return String(failure);
  }
}
