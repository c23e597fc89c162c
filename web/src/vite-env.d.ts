/// <reference types="vite/client" />
interface ImportMetaEnv {
  readonly VITE_BACKEND_URL: string;
  readonly VITE_BACKEND_ANON_KEY: string;
  readonly VITE_PRODUCT_API_URL: string;
  readonly VITE_AUTH_CALLBACK_URL: string;
  readonly VITE_GUIDES_URL: string;
  readonly VITE_ANALYTICS_KEY: string;
  readonly VITE_ANALYTICS_HOST: string;
  readonly VITE_BUILD_KIND: string;
}
interface ImportMeta {
  readonly env: ImportMetaEnv;
}
