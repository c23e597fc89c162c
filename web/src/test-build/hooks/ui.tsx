// Test build only: mounts a gallery of the interface kit and the sidebar frame
// into the page, so that end-to-end tests can look at it in the real web view
// and read computed styles.
import { StrictMode, useEffect } from "react";
import { createRoot, type Root } from "react-dom/client";
import { FileIcon, FolderIcon, PlusIcon, SettingsIcon, TrashIcon } from "lucide-react";

import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import {
  Command,
  CommandDialog,
  CommandEmpty,
  CommandGroup,
  CommandInput,
  CommandItem,
  CommandList,
} from "@/components/ui/command";
import { Input } from "@/components/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import {
  Sidebar,
  SidebarContent,
  SidebarFooter,
  SidebarGroup,
  SidebarGroupAction,
  SidebarGroupContent,
  SidebarGroupLabel,
  SidebarHeader,
  SidebarMenu,
  SidebarMenuButton,
  SidebarMenuItem,
  SidebarMenuSub,
  SidebarProvider,
  SidebarTrigger,
  useSidebar,
  type SidebarContextValue,
} from "@/components/ui/sidebar";
import { Skeleton } from "@/components/ui/skeleton";
import { Toaster } from "@/components/ui/sonner";
import { Table, TableBody, TableCell, TableRow } from "@/components/ui/table";
import { Textarea } from "@/components/ui/textarea";
import { Toggle } from "@/components/ui/toggle";
import { typographyH2, typographyP } from "@/components/ui/typography";
import { unmountApp } from "@/app/render-app";
import { registerTestHook } from "../register";

export type GalleryOptions = { palette?: boolean; select?: boolean };

let root: Root | null = null;
let host: HTMLElement | null = null;
let sidebar: SidebarContextValue | null = null;

function SidebarProbe() {
  const context = useSidebar();
  useEffect(() => {
    sidebar = context;
  }, [context]);
  return null;
}

function Gallery({ palette = false, select = false }: GalleryOptions) {
  return (
    <SidebarProvider>
      <SidebarProbe />
      <Sidebar data-testid="gallery-sidebar">
        <SidebarHeader>
          <span className="px-2 text-sm font-semibold">Workspace</span>
        </SidebarHeader>
        <SidebarContent>
          <SidebarGroup>
            <SidebarGroupLabel>Files</SidebarGroupLabel>
            <SidebarGroupAction title="New file">
              <PlusIcon />
            </SidebarGroupAction>
            <SidebarGroupContent>
              <SidebarMenu>
                <SidebarMenuItem>
                  <SidebarMenuButton isActive>
                    <FileIcon />
                    <span>chapter-one</span>
                  </SidebarMenuButton>
                </SidebarMenuItem>
                <SidebarMenuItem>
                  <SidebarMenuButton>
                    <FolderIcon />
                    <span>notes</span>
                  </SidebarMenuButton>
                  <SidebarMenuSub>
                    <SidebarMenuItem>
                      <SidebarMenuButton size="sm">
                        <FileIcon />
                        <span>ideas</span>
                      </SidebarMenuButton>
                    </SidebarMenuItem>
                  </SidebarMenuSub>
                </SidebarMenuItem>
              </SidebarMenu>
            </SidebarGroupContent>
          </SidebarGroup>
        </SidebarContent>
        <SidebarFooter>
          <SidebarMenu>
            <SidebarMenuItem>
              <SidebarMenuButton tooltip="Settings">
                <SettingsIcon />
                <span>Settings</span>
              </SidebarMenuButton>
            </SidebarMenuItem>
          </SidebarMenu>
        </SidebarFooter>
      </Sidebar>
      <main data-testid="gallery-main" className="flex min-w-0 flex-1 flex-col gap-4 p-4">
        <div className="flex items-center gap-2">
          <SidebarTrigger data-testid="gallery-sidebar-trigger" />
          <h2 className={typographyH2 + " pb-0 text-xl"}>Kit</h2>
        </div>
        <div className="flex flex-wrap gap-2">
          <Button data-testid="gallery-button">Default</Button>
          <Button variant="secondary">Secondary</Button>
          <Button variant="outline">Outline</Button>
          <Button variant="ghost">Ghost</Button>
          <Button variant="destructive">Delete</Button>
          <Button variant="link">Link</Button>
          <Button size="sm">
            <PlusIcon />
            Small
          </Button>
          <Button size="icon" variant="outline" aria-label="Remove">
            <TrashIcon />
          </Button>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <Badge>Badge</Badge>
          <Badge variant="secondary">Secondary</Badge>
          <Badge variant="destructive">Destructive</Badge>
          <Badge variant="outline">Outline</Badge>
          <Toggle defaultPressed aria-label="Bold">
            B
          </Toggle>
          <Toggle variant="outline" aria-label="Italic">
            I
          </Toggle>
          <Select defaultValue="fast" open={select || undefined}>
            <SelectTrigger data-testid="gallery-select" size="sm">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              <SelectItem value="fast">Fast</SelectItem>
              <SelectItem value="slow">Slow</SelectItem>
            </SelectContent>
          </Select>
        </div>
        <Input data-testid="gallery-input" placeholder="An input" />
        <Textarea placeholder="A text area that grows with its content" />
        <form data-testid="gallery-form" className="flex gap-2" onSubmit={(e) => e.preventDefault()}>
          <Input data-testid="gallery-form-input" placeholder="In a form" />
          <button type="submit">Send</button>
        </form>
        <div className="flex flex-col gap-2">
          <Skeleton className="h-4 w-3/4" />
          <Skeleton className="h-4 w-1/2" />
        </div>
        <Table>
          <TableBody>
            <TableRow>
              <TableCell>gpt</TableCell>
              <TableCell>fast</TableCell>
            </TableRow>
            <TableRow data-state="selected">
              <TableCell>claude</TableCell>
              <TableCell>slow</TableCell>
            </TableRow>
          </TableBody>
        </Table>
        <Command className="h-auto border">
          <CommandInput placeholder="Type a command..." />
          <CommandList>
            <CommandEmpty>No results.</CommandEmpty>
            <CommandGroup heading="Rewrite">
              <CommandItem>Shorter</CommandItem>
              <CommandItem>Friendlier</CommandItem>
            </CommandGroup>
          </CommandList>
        </Command>
        <p className={typographyP}>
          Text with a <span className="selected">selected</span> part and an{" "}
          <span className="expires_in">expiring</span> line.
        </p>
        <div className="dark flex gap-2 rounded-md bg-background p-2">
          <Button data-testid="gallery-dark-button">Dark</Button>
          <Button variant="outline">Outline</Button>
        </div>
        <div data-testid="gallery-selection-prompt" className="selection-input-container">
          prompt
        </div>
        <div data-testid="gallery-selection-prompt-active" className="selection-input-container active right-4">
          prompt
        </div>
        <div data-testid="gallery-loading-panel" className="response-loading-container hidden">
          <span>loading</span>
          <span>panel</span>
        </div>
      </main>
      <CommandDialog open={palette}>
        <CommandInput placeholder="Search..." />
        <CommandList>
          <CommandGroup heading="Presets">
            <CommandItem>Polish</CommandItem>
            <CommandItem>Summarise</CommandItem>
          </CommandGroup>
        </CommandList>
      </CommandDialog>
      <Toaster />
    </SidebarProvider>
  );
}

/** Shows the gallery in place of the interface, which is taken down first. */
export function mount(options: GalleryOptions = {}): void {
  unmountApp();
  if (!host) {
    host = document.createElement("div");
    host.id = "ui-gallery";
    document.body.appendChild(host);
    root = createRoot(host);
  }
  document.getElementById("root")?.style.setProperty("display", "none");
  root!.render(
    <StrictMode>
      <Gallery {...options} />
    </StrictMode>,
  );
}

export function unmount(): void {
  root?.unmount();
  host?.remove();
  root = null;
  host = null;
  sidebar = null;
  document.getElementById("root")?.style.removeProperty("display");
}

/** The sidebar's shared state as the gallery's provider holds it. */
export function sidebarState() {
  if (!sidebar) return null;
  const { state, open, openMobile, isMobile } = sidebar;
  return { state, open, openMobile, isMobile };
}

registerTestHook("ui", { mount, unmount, sidebarState });
