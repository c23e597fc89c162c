// Build-time settings of the interface (Vite variables set by the native build).
const env = import.meta.env;

export const BACKEND_URL: string = env.VITE_BACKEND_URL ?? "";
export const BACKEND_ANON_KEY: string = env.VITE_BACKEND_ANON_KEY ?? "";
export const PRODUCT_API_URL: string = env.VITE_PRODUCT_API_URL ?? "";
export const AUTH_CALLBACK_URL: string = env.VITE_AUTH_CALLBACK_URL ?? "";
export const GUIDES_URL: string = env.VITE_GUIDES_URL ?? "";
export const ANALYTICS_KEY: string = env.VITE_ANALYTICS_KEY ?? "";
export const ANALYTICS_OPTIONS: { api_host?: string } = env.VITE_ANALYTICS_HOST
  ? { api_host: env.VITE_ANALYTICS_HOST }
  : {};
