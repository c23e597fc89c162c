import * as log from "@/lib/log";
import { registerTestHook } from "../register";

registerTestHook("log", log);
