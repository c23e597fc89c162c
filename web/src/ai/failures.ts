// How a failed AI request is told to the user: one translated toast, whatever
// failed. The rate limit keeps its own text; every other failure is named by
// its kind (no session, a refused session, the service failing or out of
// reach, an answer that broke off) inside the request's failure text.
import { toast } from "sonner";
import { i18n } from "@/i18n";
import { logError } from "@/lib/log";
import { ArgumentError, failureJson } from "./errors";

export const TOO_MANY_REQUESTS = "429 Too Many Requests";

/** The native side's texts for a request that never got an answer, and for one that broke off. */
const SEND_FAILED = "Failed to send Zorvi stream request";
const READ_FAILED = "Failed to read Zorvi stream";

/** What went wrong, in the interface language, to stand in a failure text. */
export function describeAiFailure(failure: unknown): string {
  if (failure instanceof Error) {
    if (failure.name === "NoAccessTokenError") return i18n.t("services.suggestions.failures.no_session");
    return i18n.t(failure.message);
  }
  // An exception of the web view that is not an Error here (a DOMException).
  const message = (failure as { message?: unknown } | null)?.message;
  if (typeof message === "string" && message !== "") return message;
  const text = typeof failure === "string" ? failure : failureJson(failure);
  const status = /^(\d{3})\b/.exec(text)?.[1];
  if (status === "401" || status === "403") return i18n.t("services.suggestions.failures.unauthorized");
  if (status === "502" || status === "503" || status === "504" || text.startsWith(SEND_FAILED)) {
    return i18n.t("services.suggestions.failures.unreachable");
  }
  if (status !== undefined && status.startsWith("5")) {
    return i18n.t("services.suggestions.failures.service_error", { status: text });
  }
  if (text.startsWith(READ_FAILED)) return i18n.t("services.suggestions.failures.stream_broken");
  return text;
}

/** The one toast of a failed AI request: the rate limit's own, an argument's message, else the failure text. */
export function showAiFailure(failure: unknown, failureKey = "services.suggestions.request_failed"): void {
  if (failure === TOO_MANY_REQUESTS) {
    toast.error(i18n.t("services.suggestions.too_many_requests"));
  } else if (failure instanceof ArgumentError) {
    toast.error(failure.message);
  } else {
    toast.error(i18n.t(failureKey, { error: describeAiFailure(failure) }));
  }
}

/** Logs the failure under the request's tag and shows its toast. */
export function reportAiFailure(tag: string, failure: unknown): void {
  void logError(`${tag} error: ${failureJson(failure)}`);
  showAiFailure(failure);
}
