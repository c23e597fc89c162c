import * as bridge from "@/lib/bridge";
import { registerTestHook } from "../register";

registerTestHook("bridge", bridge);
