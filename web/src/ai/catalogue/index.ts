export * from "./writing-prompts";
export * from "./system-prompts";
export * from "./tools";
export * from "./presets";
export * from "./content-badges";
