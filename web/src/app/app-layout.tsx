import { useLayoutEffect } from "react";
import { Outlet, useLocation } from "react-router";
import { SidebarProvider, SidebarTrigger } from "@/components/ui/sidebar";
import { Toaster } from "@/components/ui/sonner";
import { AppSidebar } from "@/sidebar/app-sidebar";
import { ChatSheet } from "@/chat/chat-sheet";
import { useDeepLinkAuth } from "@/auth/deep-link";
import { LoadingTips } from "@/loading/loading-tips";
import { useSessionBootstrap } from "@/session/session-check";
import { useCheckUpdate } from "@/updates/use-check-update";
import type { LayoutContext } from "@/lib/routes";

/** Every navigation (another page, another document) starts at the top of the page. */
function useScrollToTopOnNavigation(): void {
  const { key } = useLocation();
  useLayoutEffect(() => {
    window.scrollTo(0, 0);
  }, [key]);
}

// The one layout every page is shown in. Its hooks run in this order: the
// deep-link sign-in, the session check, the auth-event subscription, the
// update check (used here only for its toasts).
export function AppLayout() {
  useDeepLinkAuth();
  const { isLoading, isAuthenticated } = useSessionBootstrap();
  useCheckUpdate();
  useScrollToTopOnNavigation();
  const context: LayoutContext = { isAuthenticated };
  return (
    <SidebarProvider>
      {!isLoading && <AppSidebar is_authenticated={isAuthenticated} />}
      <main className="flex-1">
        <SidebarTrigger />
        {isLoading ? (
          <div className="flex flex-col items-center justify-center h-full p-6">
            <LoadingTips />
          </div>
        ) : (
          <Outlet context={context} />
        )}
      </main>
      <Toaster />
      <ChatSheet />
    </SidebarProvider>
  );
}
