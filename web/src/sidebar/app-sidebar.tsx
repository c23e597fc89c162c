// The left sidebar: the new-file button and the file tree while a workspace is
// set, and the footer menu with the sign-in, settings and workspace links.
import {
  DndContext,
  PointerSensor,
  useSensor,
  useSensors,
  type DragEndEvent,
  type SensorDescriptor,
  type SensorOptions,
} from "@dnd-kit/core";
import { ChevronUp, FilePlus, User } from "lucide-react";
import { Link, useNavigate } from "react-router";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import {
  Sidebar,
  SidebarContent,
  SidebarFooter,
  SidebarGroup,
  SidebarGroupAction,
  SidebarHeader,
  SidebarMenu,
  SidebarMenuButton,
  SidebarMenuItem,
} from "@/components/ui/sidebar";
import { ROUTES, type EditorLocationState } from "@/lib/routes";
import { join } from "@/lib/platform/path";
import { createUntitledFile, getBaseName, renamePath } from "@/workspace/files-service";
import { useWorkspaceStore } from "@/workspace/store";
import { FileTree } from "./file-tree";
import { reportFailure } from "./sidebar-menu-item-file";

/** A press turns into a drag after this hold... */
export const DRAG_DELAY_MS = 250;
/** ...unless the pointer first moved further than this. */
export const DRAG_TOLERANCE_PX = 5;

// One object for every drawing: new options would make new sensors, and with
// them every draggable row would be drawn again.
const POINTER_SENSOR_OPTIONS = { activationConstraint: { delay: DRAG_DELAY_MS, tolerance: DRAG_TOLERANCE_PX } };

export interface AppSidebarViewProps {
  is_authenticated: boolean;
  is_workspace_selected: boolean;
  drag_sensors: SensorDescriptor<SensorOptions>[];
  onDragEnd: (event: DragEndEvent) => void;
  t: TFunction;
  onCreateUntitledFileClick: () => void;
}

export function AppSidebarView({
  is_authenticated,
  is_workspace_selected,
  drag_sensors,
  onDragEnd,
  t,
  onCreateUntitledFileClick,
}: AppSidebarViewProps) {
  return (
    <Sidebar side="left" data-testid="sidebar-container">
      <SidebarHeader />
      <SidebarContent>
        {is_workspace_selected && (
          // The tree starts below the action button, which stays above it.
          <SidebarGroup className="pt-7">
            <SidebarGroupAction
              data-testid="sidebar-new-file-button"
              className="z-10"
              onClick={onCreateUntitledFileClick}
            >
              <FilePlus />
            </SidebarGroupAction>
            <DndContext sensors={drag_sensors} onDragEnd={onDragEnd}>
              <FileTree />
            </DndContext>
          </SidebarGroup>
        )}
      </SidebarContent>
      <SidebarFooter>
        <SidebarMenu>
          <SidebarMenuItem>
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <SidebarMenuButton data-testid="sidebar-footer-menu-button">
                  <User />
                  <ChevronUp className="ml-auto" />
                </SidebarMenuButton>
              </DropdownMenuTrigger>
              <DropdownMenuContent
                side="top"
                className="w-[--radix-popper-anchor-width]"
                // The class above no longer reads the variable in this style
                // generator's version; the width is set here as well.
                style={{ width: "var(--radix-popper-anchor-width)" }}
              >
                {!is_authenticated && (
                  <DropdownMenuItem asChild>
                    <Link to={ROUTES.AUTH} data-testid="sidebar-sign-in-link">
                      {t("components.sidebar.sign_in")}
                    </Link>
                  </DropdownMenuItem>
                )}
                <DropdownMenuItem asChild>
                  <Link to={ROUTES.SETTINGS} data-testid="sidebar-settings-link">
                    {t("components.sidebar.settings")}
                  </Link>
                </DropdownMenuItem>
                <DropdownMenuItem asChild>
                  <Link to={ROUTES.WORKSPACE} data-testid="sidebar-workspace-link">
                    {t("components.sidebar.workspace")}
                  </Link>
                </DropdownMenuItem>
              </DropdownMenuContent>
            </DropdownMenu>
          </SidebarMenuItem>
        </SidebarMenu>
      </SidebarFooter>
    </Sidebar>
  );
}

/** Where a dropped document goes: beside all zones or onto itself, nowhere. */
export async function dropTarget(dragged: string, zone: string | null): Promise<string | null> {
  if (zone === null || zone === dragged) return null;
  return join(zone, getBaseName(dragged));
}

export function AppSidebar({ is_authenticated }: { is_authenticated: boolean }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const workspace_path = useWorkspaceStore((s) => s.workspace_path);
  const drag_sensors = useSensors(useSensor(PointerSensor, POINTER_SENSOR_OPTIONS));

  const onDragEnd = (event: DragEndEvent) => {
    const dragged = String(event.active.id);
    const zone = event.over ? String(event.over.id) : null;
    reportFailure(
      dropTarget(dragged, zone).then((target) => (target === null ? undefined : renamePath(dragged, target))),
      "[onDragEnd]",
    );
  };

  const onCreateUntitledFileClick = () => {
    reportFailure(
      createUntitledFile().then((file_path) => {
        useWorkspaceStore.getState().setSelectedFilePath(file_path);
        const state: EditorLocationState = { file_path };
        return navigate(ROUTES.EDITOR, { state });
      }),
      "[createUntitledFile]",
    );
  };

  return (
    <AppSidebarView
      is_authenticated={is_authenticated}
      is_workspace_selected={workspace_path !== ""}
      drag_sensors={drag_sensors}
      onDragEnd={onDragEnd}
      t={t}
      onCreateUntitledFileClick={onCreateUntitledFileClick}
    />
  );
}
