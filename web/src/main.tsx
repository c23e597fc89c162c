import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";

if (import.meta.env.VITE_BUILD_KIND === "test") {
  void import("./testing/hooks");
}

function App() {
  return (
    <main className="flex h-screen items-center justify-center">
      <h1 data-testid="app-ready" className="text-2xl font-semibold">
        zorvi
      </h1>
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
