import { Outlet } from "react-router";
import { SidebarProvider, SidebarTrigger } from "@/components/ui/sidebar";
import { Toaster } from "@/components/ui/sonner";
import { AppSidebar } from "@/sidebar/app-sidebar";
import { ChatSheet } from "@/chat/chat-sheet";
import type { LayoutContext } from "./routes";

// The one layout every page is shown in. The session check, the deep-link
// sign-in, the auth-event subscription and the update check are not wired yet.
export function AppLayout() {
  const isLoading = false;
  const isAuthenticated = false;
  const context: LayoutContext = { isAuthenticated };
  return (
    <SidebarProvider>
      {!isLoading && <AppSidebar is_authenticated={isAuthenticated} />}
      <main className="flex-1">
        <SidebarTrigger />
        <Outlet context={context} />
      </main>
      <Toaster />
      <ChatSheet />
    </SidebarProvider>
  );
}
