// The interface's log: every record goes over "plugin:log|log" to the native
// log, with the calling function's location as part of its target.
import { invoke } from "@/lib/bridge";

/** The level numbers that the log command takes. */
export enum LogLevel {
  Trace = 1,
  Debug = 2,
  Info = 3,
  Warn = 4,
  Error = 5,
}

const V8_NAMED_FRAME = /at\s+(?<functionName>.*?)\s+\((?<fileName>.*?):(?<lineNumber>\d+):(?<columnNumber>\d+)\)/;
const V8_ANONYMOUS_FRAME = /at\s+(?<fileName>.*?):(?<lineNumber>\d+):(?<columnNumber>\d+)/;

/**
 * The location of the function that called logError/logWarn/logInfo/logDebug,
 * from the stack text of an error made inside writeLog: "function@file:line:column".
 * Two stack forms exist: "Error" followed by "    at fn (file:line:column)" lines,
 * and lines of "fn@file:line:column" (WebKit's, the one our web view produces).
 */
export function locationFromStack(stack: string | undefined): string | undefined {
  if (!stack) return undefined;
  if (stack.startsWith("Error")) {
    // writeLog, the log function, then its caller.
    const line = stack.split("\n")[3]?.trim();
    if (!line) return undefined;
    const named = V8_NAMED_FRAME.exec(line)?.groups;
    if (named) return `${named.functionName}@${named.fileName}:${named.lineNumber}:${named.columnNumber}`;
    const anonymous = V8_ANONYMOUS_FRAME.exec(line)?.groups;
    if (anonymous) return `<anonymous>@${anonymous.fileName}:${anonymous.lineNumber}:${anonymous.columnNumber}`;
    return undefined;
  }
  const frames = stack
    .split("\n")
    .map((line) => line.split("@"))
    .filter((parts) => parts[0] !== "" && parts[1] !== "[native code]");
  const caller = frames[2];
  if (!caller) return undefined;
  return caller.filter((part) => part !== "").join("@");
}

/** Sends one record to the log; settles when the call has been answered. */
export function writeLog(level: LogLevel, message: string): Promise<void> {
  const location = locationFromStack(new Error().stack);
  const args: Record<string, unknown> = { level, message };
  if (location !== undefined) args.location = location;
  return invoke<void>("plugin:log|log", args);
}

// Callers do not wait for their records, so a failed log call must not surface
// as an unhandled rejection in the page; the returned promise still rejects.
// (Each log function calls writeLog itself: the caller's frame is found by its depth.)
function unawaited(answered: Promise<void>): Promise<void> {
  answered.catch(() => undefined);
  return answered;
}

export function logError(message: string, _ignored?: unknown): Promise<void> {
  return unawaited(writeLog(LogLevel.Error, message));
}

export function logWarn(message: string, _ignored?: unknown): Promise<void> {
  return unawaited(writeLog(LogLevel.Warn, message));
}

export function logInfo(message: string, _ignored?: unknown): Promise<void> {
  return unawaited(writeLog(LogLevel.Info, message));
}

export function logDebug(message: string, _ignored?: unknown): Promise<void> {
  return unawaited(writeLog(LogLevel.Debug, message));
}
