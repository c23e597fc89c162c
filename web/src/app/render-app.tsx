import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { BrowserRouter, Navigate, Route, Routes } from "react-router";
import "@/i18n";
import { AnalyticsProvider } from "./analytics";
import { AppLayout } from "./app-layout";
import { RootErrorBoundary } from "./error-boundary";
import { ROUTES } from "@/lib/routes";
import { OnboardingPage } from "@/pages/onboarding-page";
import { AuthPage } from "@/auth/auth-page";
import { ResetPasswordPage } from "@/auth/reset-password-page";
import { EditorPage } from "@/editor-page/editor-page";
import { SettingsPage } from "@/pages/settings-page";
import { WorkSpacePage } from "@/pages/work-space-page";
import { NoCurrentFilePage } from "@/pages/no-current-file-page";

export function AppRoutes() {
  return (
    <Routes>
      <Route element={<AppLayout />}>
        <Route path={ROUTES.HOME} element={<OnboardingPage />} />
        <Route path={ROUTES.AUTH} element={<AuthPage />} />
        <Route path={ROUTES.AUTH_RESET_PASSWORD} element={<ResetPasswordPage />} />
        <Route path={ROUTES.EDITOR} element={<EditorPage />} />
        <Route path={ROUTES.SETTINGS} element={<SettingsPage />} />
        <Route path={ROUTES.WORKSPACE} element={<WorkSpacePage />} />
        <Route path={ROUTES.NO_CURRENT_FILE} element={<NoCurrentFilePage />} />
        {/* A path no route knows (a crafted or stale link) shows the home page. */}
        <Route path="*" element={<Navigate to={ROUTES.HOME} replace />} />
      </Route>
    </Routes>
  );
}

let appRoot: Root | null = null;

/** Runs once, when the script has loaded. */
export function renderApp(): void {
  appRoot = createRoot(document.getElementById("root")!);
  appRoot.render(
    <StrictMode>
      <RootErrorBoundary>
        <AnalyticsProvider>
          {/* A click that opens a page draws it in the click's own task, not in slices after it. */}
          <BrowserRouter useTransitions={false}>
            <AppRoutes />
          </BrowserRouter>
        </AnalyticsProvider>
      </RootErrorBoundary>
    </StrictMode>,
  );
}

/** Test build only: takes the interface down so a test page can stand in its place. */
export function unmountApp(): void {
  appRoot?.unmount();
  appRoot = null;
}
