import * as log from "@/lib/log";
import { registerTestHook } from "../register";

// A caller of the log inside one of the page's own script files (the page's
// content policy runs no script it did not ship). It returns its own stack
// frame, taken on the line where it logs. A method keeps its name when the
// bundle is minified.
const caller = {
  pageCallerOfTheLog(message: string): Promise<string> {
    // prettier-ignore
    let here = "";
    here = (new Error().stack ?? "").split("\n")[0];
    const sent = log.logInfo(message);
    return sent.then(() => here);
  },
};

registerTestHook("log", { ...log, pageCallerOfTheLog: caller.pageCallerOfTheLog });
