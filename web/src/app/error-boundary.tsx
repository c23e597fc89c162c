// The frame's last line of defence: a fault while drawing any part of the
// interface shows a message with a reload action instead of an empty window,
// and is logged.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { logError } from "@/lib/log";

/** Reloads the page; a seam for tests. */
export const pageReload = { run: () => window.location.reload() };

export function RootErrorView() {
  const { t } = useTranslation();
  return (
    <div role="alert" data-testid="root-error" className="flex h-full flex-col items-center justify-center gap-4 p-6">
      <p className="text-center text-sm">{t("components.error_boundary.message")}</p>
      <Button data-testid="root-error-reload" onClick={() => pageReload.run()}>
        {t("components.error_boundary.reload")}
      </Button>
    </div>
  );
}

function describe(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

export class RootErrorBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    void logError(`[RootErrorBoundary] ${describe(error)}${info.componentStack ?? ""}`);
  }

  render(): ReactNode {
    return this.state.failed ? <RootErrorView /> : this.props.children;
  }
}
