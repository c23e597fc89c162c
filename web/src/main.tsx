import "./index.css";
import { renderApp } from "./app/render-app";

if (import.meta.env.VITE_BUILD_KIND === "test") {
  void import("./testing/hooks");
}

renderApp();
