declare global {
  interface Window {
    __ZORVI_TEST__?: Record<string, unknown>;
  }
}

export function registerTestHook(name: string, value: unknown): void {
  const hooks = (window.__ZORVI_TEST__ ??= {});
  hooks[name] = value;
}
